#include "tessaly_host/run/links.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/site.h"
#include "tessaly_host/pages/page_source.h"
#include "tessaly_host/report/diagnose.h"
#include "tessaly_host/report/link_report.h"
#include "tessaly_host/run/exit_status.h"
#include "tessaly_host/run/host_callbacks.h"
#include "tessaly_host/ui/streams.h"
#include "text/text.h"

namespace hostcli {

namespace {

namespace fs = std::filesystem;

// The end of the note on a link that gave no file from the pages it fetched.
constexpr char kDiagnoseHint[] =
    "; to see which page marker the plug-in did not find, run 'tessaly-host diagnose' with the "
    "same options and link";

// Where each record of the host stood before a link.
struct Marks {
  size_t results, log, boxes, forms, fetches, written;
};

Marks MarkNow() {
  const refhost::HostData& host = refhost::Host();
  return {host.results.size(),  host.log.size(),           host.message_boxes.size(),
          g_shown.forms.size(), hostcli::Fetches().size(), host.written_files.size()};
}

template <typename T>
std::vector<T> From(const std::vector<T>& all, size_t first) {
  return std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
}

hostcli::LinkReport ReportSince(const Marks& marks, size_t position, const std::string& link) {
  const refhost::HostData& host = refhost::Host();
  hostcli::LinkReport report;
  report.position = position;
  report.link = link;
  report.results = From(host.results, marks.results);
  report.log = From(host.log, marks.log);
  report.message_boxes = From(host.message_boxes, marks.boxes);
  report.forms = From(g_shown.forms, marks.forms);
  report.fetches = From(hostcli::Fetches(), marks.fetches);
  return report;
}

}  // namespace

std::string DumpFolderName(size_t position, const std::string& link) {
  const std::string lower = text::LowerAscii(link);
  const size_t at = lower.rfind("id=");
  std::string id;
  if (at != std::string::npos) {
    for (size_t i = at + 3; i < link.size() && id.size() < 64; ++i) {
      const char c = link[i];
      if (c == '&' || c == '#') break;
      const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                         (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
      id += plain ? c : '_';
    }
  }
  return std::to_string(position) + (id.empty() ? "" : "-" + id);
}

namespace {

// With several links, the dumps that one link's request wrote move into a
// folder of their own, so that the next request does not replace them.
void MoveDumps(const Marks& marks, size_t position, const std::string& link,
               const fs::path& work_dir, const std::string& work_text) {
  const auto& written = refhost::Host().written_files;
  for (size_t i = marks.written; i < written.size(); ++i) {
    const std::string& path = written[i].first;
    if (path != work_text + core::kDetailsDump && path != work_text + core::kConfirmationDump) {
      continue;
    }
    const fs::path folder = work_dir / DumpFolderName(position, link);
    std::error_code status;
    fs::create_directories(folder, status);
    fs::rename(fs::u8path(path), folder / fs::u8path(path).filename(), status);
    if (status) {
      Complain("cannot move the dump " + path + " into " + folder.string());
    } else if (g_shown.verbose) {
      hostcli::WriteToStandardError("dump: " + (folder / fs::u8path(path).filename()).string() +
                                    "\n");
    }
  }
}

// The text of the first file link among `results` ("LINK|0" gives LINK);
// "" when there is none.
std::string FirstFileLink(const std::vector<std::string>& results) {
  for (const std::string& line : results) {
    const size_t bar = line.rfind('|');
    if (bar != std::string::npos && bar > 0) return line.substr(0, bar);
  }
  return std::string();
}

// True when the link fetched pages and every one came with a 2xx answer (or
// from a site, which gives no status): the pages themselves must say why no
// file came, which diagnose shows. A page that did not come, or came with an
// error status, is named in the note already.
bool EveryPageCame(const hostcli::LinkReport& report) {
  if (report.fetches.empty()) return false;
  for (const hostcli::FetchRecord& fetch : report.fetches) {
    const bool success = fetch.status == 0 || (fetch.status >= 200 && fetch.status < 300);
    if (!fetch.answered || fetch.failure != hostcli::FetchFailure::kNone || !success) return false;
  }
  return true;
}

// Writes what a link gave: with diagnose its diagnosis; otherwise, with
// --json, its object, and when it gave no file, a note on standard error.
void Report(const hostcli::Invocation& in, const hostcli::LinkReport& report) {
  if (in.command == hostcli::Command::kDiagnose) {
    const hostcli::LinkDiagnosis diagnosis = hostcli::DiagnoseLink(report);
    hostcli::WriteToStandardOutput(in.json ? hostcli::DiagnosisJson(report, diagnosis) + "\n"
                                           : hostcli::DiagnosisText(report, diagnosis));
    return;
  }
  if (in.json) hostcli::WriteToStandardOutput(hostcli::ReportJson(report) + "\n");
  // Only pages that came and gave no file point to the markers.
  if (!hostcli::GaveFileLink(report)) {
    Complain(hostcli::FailureNote(report) + (EveryPageCame(report) ? kDiagnoseHint : ""));
  }
}

void Count(const hostcli::LinkReport& report, LinkEndings* endings) {
  if (hostcli::GaveFileLink(report)) return;
  if (hostcli::MayPassLater(report)) {
    endings->may_pass = true;
  } else {
    endings->dead = true;
  }
}

}  // namespace

hostcli::LinkReport ResolveLink(const refhost::PluginModule& module, size_t position,
                                const std::string& link) {
  const Marks marks = MarkNow();
  module.get_direct_link(link.c_str());
  return ReportSince(marks, position, link);
}

LinkEndings ResolveLinks(const hostcli::Invocation& in, const refhost::PluginModule& module,
                         const RunPlaces& places) {
  const bool complete = in.command == hostcli::Command::kComplete;
  const std::vector<std::string> links =
      complete ? std::vector<std::string>{in.arguments[0]} : in.arguments;
  LinkEndings endings;
  for (size_t i = 0; i < links.size() && !hostcli::StandardOutputProblem().failed; ++i) {
    const Marks marks = MarkNow();
    module.get_direct_link(links[i].c_str());
    const hostcli::LinkReport report = ReportSince(marks, i + 1, links[i]);
    if (in.debug && links.size() > 1) {
      MoveDumps(marks, i + 1, links[i], places.work_dir, places.work_text);
    }
    const bool resolved = hostcli::GaveFileLink(report);
    Report(in, report);
    Count(report, &endings);

    if (complete) {
      module.on_success(in.arguments[0].c_str(), in.arguments[1].c_str(), in.arguments[2].c_str());
    } else if (!in.complete_file.empty()) {
      const std::string file_link = FirstFileLink(report.results);
      if (file_link.empty()) {
        // A link that gave none has had its note already.
        if (resolved) {
          Complain(links[i] + " gave no file whose download could be completed");
          endings.dead = true;
        }
        return endings;
      }
      module.on_success(file_link.c_str(), file_link.c_str(), in.complete_file.c_str());
    }
  }
  return endings;
}

}  // namespace hostcli
