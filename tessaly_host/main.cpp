// tessaly-host: a command-line host for the plug-in, on the reference host's
// functions and services with live parts plugged in: pages from the fixture
// site or the network, forms and message boxes in the terminal, options in an
// INI file, files written for real. `tessaly-host --help` tells how to use it.
//
// Standard output carries the result lines alone (or, with --json, one JSON
// object per link); everything else goes to standard error. A run reads and
// checks everything it was given (command line, site, options file, answers
// file, plug-in module) before it calls the plug-in, so that a usage error
// writes nothing. No exception leaves main, and none crosses the plug-in:
// the host functions that tessaly-host plugs in catch their own.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/site.h"
#include "core/version.h"
#include "platform/host_platform.h"
#include "reference_host/reference_host.h"
#include "tessaly_host/cli/command_line.h"
#include "tessaly_host/pages/har_site.h"
#include "tessaly_host/pages/page_source.h"
#include "tessaly_host/report/diagnose.h"
#include "tessaly_host/report/link_report.h"
#include "tessaly_host/store/cookie_file.h"
#include "tessaly_host/store/file_output.h"
#include "tessaly_host/store/ini_file.h"
#include "tessaly_host/ui/streams.h"
#include "tessaly_host/ui/terminal_ui.h"
#include "text/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr int kMayPass = 3;  // only fetches that may pass later failed

// The end of the note on a link that gave no file from the pages it fetched.
constexpr char kDiagnoseHint[] =
    "; to see which page marker the plug-in did not find, run 'tessaly-host diagnose' with the "
    "same options and link";

#if defined(_WIN32)
constexpr char kPluginFile[] = "tessaly_com.dll";
#else
constexpr char kPluginFile[] = "tessaly_com.so";
#endif

// What the host functions plugged in do with what they see.
struct Shown {
  bool verbose = false;
  bool json = false;         // the results go into the JSON objects instead
  bool registering = false;  // during PlgInit: the result line is the registration
  bool host_call_failed = false;
  std::vector<hostcli::FormRecord> forms;
};
Shown g_shown;

void Complain(const std::string& message) {
  hostcli::WriteToStandardError("tessaly-host: " + message + "\n");
}

// `message` says where to read more.
int UsageError(const std::string& message) {
  Complain(message);
  return kUsageError;
}

// A file named on the command line that cannot be read or is not what it
// should be: found before anything is loaded or written, yet not a usage
// error, for the command line itself was well formed.
int FileError(const std::string& message) {
  Complain(message);
  return kFailed;
}

// False when standard output failed, said once: why, unless it is a pipe
// whose reader has gone (| head), which ends the run quietly.
bool StandardOutputWritten() {
  const hostcli::OutputProblem& problem = hostcli::StandardOutputProblem();
  if (problem.failed && !problem.reader_gone) {
    Complain("cannot write standard output: " + problem.reason);
  }
  return !problem.failed;
}

// A text with line breaks as continuation lines under `label`.
std::string Labelled(const std::string& label, const std::string& text) {
  std::string shown = label;
  const std::string indent = "\n" + std::string(label.size(), ' ');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    shown += text[i] == '\r' || text[i] == '\n' ? indent : std::string(1, text[i]);
  }
  return shown + "\n";
}

// ---- The host functions plugged into the reference host. Each catches what
// it might throw: it runs inside a call of the plug-in. ----

void ShowResult(const std::string& line) {
  try {
    if (g_shown.registering) {
      if (g_shown.verbose) hostcli::WriteToStandardError(Labelled("registration: ", line));
    } else if (!g_shown.json) {
      hostcli::WriteToStandardOutput(line + "\n");
    }
  } catch (...) {
    g_shown.host_call_failed = true;
  }
}

void ShowLog(const std::string& text) {
  try {
    if (g_shown.verbose) hostcli::WriteToStandardError(Labelled("log: ", text));
  } catch (...) {
    g_shown.host_call_failed = true;
  }
}

std::string AnswerForm(const std::string& form) {
  try {
    std::string reply = hostcli::RunForm(form);
    g_shown.forms.push_back({form, reply});
    return reply;
  } catch (...) {
    g_shown.host_call_failed = true;
    return std::string();
  }
}

int32_t AnswerMessageBox(const refhost::MessageBoxCall& box) {
  try {
    return hostcli::ShowMessageBox(box);
  } catch (...) {
    g_shown.host_call_failed = true;
    return 1;
  }
}

// ---- Where things are ----

// The folder this program was started from.
// Paths from texts through fs::u8path: the tool's texts are UTF-8 on every
// system, which on Windows std::filesystem does not take a narrow string to be.
fs::path ProgramDirectory() { return fs::u8path(platform::ProgramFilePath()).parent_path(); }

// Where the plug-in module and the add-on stand-ins that came with the
// program are: beside it (the build tree; Windows), or in ../lib/tessaly-host
// (an installed copy).
fs::path RuntimeDirectory(const fs::path& program_dir) {
  std::error_code status;
  if (fs::exists(program_dir / kPluginFile, status)) return program_dir;
  const fs::path installed = program_dir.parent_path() / "lib" / "tessaly-host";
  if (fs::exists(installed / kPluginFile, status)) return installed;
  return program_dir;
}

// The bundled site, in ../share/tessaly-host/site, in the build tree as in
// an installed copy.
fs::path BundledSite(const fs::path& program_dir) {
  return program_dir.parent_path() / "share" / "tessaly-host" / "site" / "manifest.txt";
}

// A fresh, empty folder for the plug-in's files; empty path on failure.
fs::path MakeTemporaryFolder() {
  std::error_code status;
  const fs::path base = fs::temp_directory_path(status);
  if (status) return fs::path();
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("tessaly-host-" + std::to_string(seed()));
    if (fs::create_directory(candidate, status)) return candidate;
  }
  return fs::path();
}

// The work folder of the run: --work-dir (made if missing) or a temporary one.
bool MakeWorkFolder(const hostcli::Invocation& in, fs::path* folder) {
  if (in.work_dir.empty()) {
    *folder = MakeTemporaryFolder();
    return !folder->empty();
  }
  std::error_code status;
  fs::create_directories(fs::u8path(in.work_dir), status);
  *folder = fs::absolute(fs::u8path(in.work_dir), status);
  return !status && fs::is_directory(*folder, status);
}

// ---- One link ----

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

// The name of a link's dump folder: its position, and the id it names.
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

// ---- The run ----

struct RunPlaces {
  fs::path work_dir;
  std::string work_text;  // the work folder as the plug-in gets it, with its separator
};

// How the links of a run ended.
struct LinkEndings {
  bool dead = false;      // some link gave no file, and no fetch that may pass explains it
  bool may_pass = false;  // some link gave none only because a fetch may pass later
};

void Count(const hostcli::LinkReport& report, LinkEndings* endings) {
  if (hostcli::GaveFileLink(report)) return;
  if (hostcli::MayPassLater(report)) {
    endings->may_pass = true;
  } else {
    endings->dead = true;
  }
}

// Resolves each link; reports each as it ends. Stops when standard output
// can take no more.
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
    if (in.command == hostcli::Command::kDiagnose) {
      const hostcli::LinkDiagnosis diagnosis = hostcli::DiagnoseLink(report);
      hostcli::WriteToStandardOutput(in.json ? hostcli::DiagnosisJson(report, diagnosis) + "\n"
                                             : hostcli::DiagnosisText(report, diagnosis));
    } else {
      if (in.json) hostcli::WriteToStandardOutput(hostcli::ReportJson(report) + "\n");
      // A fetch that may pass says so; only pages that came and gave no
      // file point to the markers.
      if (!resolved) {
        const bool pages_came = !report.fetches.empty() && !hostcli::MayPassLater(report);
        Complain(hostcli::FailureNote(report) + (pages_came ? kDiagnoseHint : ""));
      }
    }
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

// Runs the subcommand on an initialised plug-in: how its links ended, or
// for options and about whether it did what was asked.
LinkEndings RunSubcommand(const hostcli::Invocation& in, const refhost::PluginModule& module,
                          const RunPlaces& places) {
  LinkEndings endings;
  switch (in.command) {
    case hostcli::Command::kResolve:
    case hostcli::Command::kDiagnose:
    case hostcli::Command::kComplete:
      return ResolveLinks(in, module, places);
    case hostcli::Command::kOptions:
      module.get_options();
      if (!g_shown.forms.empty() && g_shown.forms.back().reply.empty()) {
        Complain("the settings form was cancelled");
        endings.dead = true;
      }
      return endings;
    case hostcli::Command::kAbout:
      module.get_about();
      return endings;
    default:
      return endings;
  }
}

// Writes the options the plug-in set into the options file. False when they
// could not be kept.
bool SaveOptions(const std::string& path) {
  const refhost::HostData& host = refhost::Host();
  if (host.option_writes.empty()) return true;
  if (path.empty()) {
    Complain("the options are not kept: no --options and no HOME or XDG_CONFIG_HOME");
    return false;
  }
  hostcli::OptionMap changes;
  for (const refhost::OptionWrite& write : host.option_writes) {
    changes[{write.section, write.key}] = write.value;
  }
  std::string error;
  if (!hostcli::WriteIniFile(path, changes, &error)) {
    Complain(error);
    return false;
  }
  return true;
}

// Reports the files the plug-in asked for. False when one could not be written.
bool ReportWrittenFiles() {
  const refhost::HostData& host = refhost::Host();
  bool all_written = true;
  for (const auto& file : host.written_files) {
    std::string reason;
    for (const auto& failure : host.failed_writes) {
      if (failure.first == file.first) reason = failure.second;
    }
    if (!reason.empty()) {
      Complain("cannot write " + file.first + ": " + reason);
      all_written = false;
    } else if (g_shown.verbose) {
      hostcli::WriteToStandardError("wrote: " + file.first + "\n");
    }
  }
  return all_written;
}

// The links of a --batch-file text: one a line, without the blanks around
// it; blank lines and lines starting with "#" skipped.
std::vector<std::string> LinksOf(const std::string& text) {
  std::vector<std::string> links;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    links.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
  }
  return links;
}

// All that `input` gives, up to refhost::kMaxInputBytes. False, with
// `error` set, beyond that.
bool ReadWhole(std::streambuf* input, std::string* text, std::string* error) {
  text->clear();
  char block[65536];
  for (;;) {
    const std::streamsize got = input->sgetn(block, sizeof(block));
    if (got <= 0) break;
    if (text->size() + static_cast<size_t>(got) > refhost::kMaxInputBytes) {
      *error = refhost::LargerThan();
      return false;
    }
    text->append(block, static_cast<size_t>(got));
  }
  return true;
}

// A list of links: a file, or a pipe (-a <(command)) read to its end; "-"
// for standard input. False, with `error` set, when it cannot be read.
bool ReadLinkList(const std::string& path, std::string* text, std::string* error) {
  if (path == "-") return ReadWhole(std::cin.rdbuf(), text, error);
  std::error_code status;
  const fs::file_status kind = fs::status(fs::u8path(path), status);
  if (!fs::exists(kind) || fs::is_regular_file(kind) || fs::is_directory(kind)) {
    return refhost::ReadInputFile(path, text, error);
  }
  std::filebuf pipe;
  errno = 0;
  if (pipe.open(path, std::ios::in | std::ios::binary) == nullptr) {
    *error = std::string("cannot be opened: ") + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return ReadWhole(&pipe, text, error);
}

// The links of every --batch-file, after those of the command line. False,
// with `error` set, when one cannot be read.
bool ReadBatchFiles(hostcli::Invocation* in, std::string* error) {
  for (const std::string& file : in->batch_files) {
    std::string text, problem;
    if (!ReadLinkList(file, &text, &problem)) {
      *error =
          "cannot read the links of " + (file == "-" ? "standard input" : file) + ": " + problem;
      return false;
    }
    const std::vector<std::string> links = LinksOf(text);
    in->arguments.insert(in->arguments.end(), links.begin(), links.end());
  }
  return true;
}

// The cookies of --cookies. False, with `error` set, when the file cannot be
// read or holds a line that is no cookie.
bool ReadCookies(const std::string& path, std::vector<hostcli::Cookie>* cookies,
                 std::string* error) {
  std::string text, problem;
  if (!refhost::ReadInputFile(path, &text, &problem)) {
    *error = "cannot read the cookies file " + path + ": " + problem;
    return false;
  }
  if (!hostcli::ParseCookies(text, cookies, &problem)) {
    *error = path + ": " + problem;
    return false;
  }
  return true;
}

// Writes the cookies held at the end into --cookie-jar, readable by its
// owner only; expired ones are left out. False when they cannot be kept.
bool KeepCookies(const std::string& path, const std::vector<hostcli::Cookie>& held) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::vector<hostcli::Cookie> kept;
  for (const hostcli::Cookie& cookie : held) {
    if (cookie.expires == 0 || cookie.expires > now) kept.push_back(cookie);
  }
  std::string error;
  if (!hostcli::ReplaceFile(path, hostcli::FormatCookies(kept),
                            fs::perms::owner_read | fs::perms::owner_write, &error)) {
    Complain("the cookies are not kept: " + error);
    return false;
  }
  if (g_shown.verbose) {
    hostcli::WriteToStandardError("wrote: " + path + " (" + std::to_string(kept.size()) +
                                  " cookies)\n");
  }
  return true;
}

// Where the run's pages come from, as the command line asks: the one place
// where what was typed becomes the fetch's settings.
hostcli::PageSourceSettings PageSourceSettingsFor(const hostcli::Invocation& in,
                                                  const std::vector<hostcli::Cookie>& cookies) {
  hostcli::PageSourceSettings settings;
  settings.http = in.http;
  settings.verbose = in.verbose;
  settings.quiet = in.quiet;
  settings.retries = in.retries;
  settings.progress = !in.quiet && !in.no_progress;
  settings.network.timeout_seconds = in.timeout_seconds;
  settings.network.connect_timeout_seconds = in.connect_timeout_seconds;
  if (!in.user_agent.empty()) settings.network.user_agent = in.user_agent;
  settings.network.connect_to = in.connect_to;
  settings.network.cacert = in.cacert;
  settings.network.insecure = in.insecure;
  settings.network.proxy = in.proxy;
  settings.network.cookies = cookies;
  return settings;
}

int Run(hostcli::Invocation in) {
  refhost::ResetHost();
  refhost::HostData& host = refhost::Host();
  g_shown = Shown();
  const fs::path program_dir = ProgramDirectory();
  const fs::path runtime_dir = RuntimeDirectory(program_dir);
  const std::string plugin_path = in.plugin.empty() ? (runtime_dir / kPluginFile).string()
                                                    : fs::absolute(fs::u8path(in.plugin)).string();
  host.version = in.host_version;
  // The plug-in loads the add-on libraries from the folder of the host's
  // program: the folder where they came with this one.
  host.exe_name = (runtime_dir / fs::u8path(platform::ProgramFilePath()).filename()).string();
  host.plg_name = fs::u8path(plugin_path).stem().string();

  // Everything given is read and checked first.
  std::string error;
  const bool pages_from_site = in.command == hostcli::Command::kResolve ||
                               in.command == hostcli::Command::kDiagnose ||
                               in.command == hostcli::Command::kComplete;
  if (pages_from_site && !in.http) {
    const std::string site = in.site.empty() ? BundledSite(program_dir).string() : in.site;
    if (!hostcli::LoadSiteFile(site, &error)) return FileError(error);
  }
  const std::string options_path =
      in.options_file.empty() ? hostcli::DefaultOptionsPath() : in.options_file;
  if (!options_path.empty() && !hostcli::ReadIniFile(options_path, &host.options, &error)) {
    return FileError(error);
  }
  if (!ReadBatchFiles(&in, &error)) return FileError(error);
  if ((in.command == hostcli::Command::kResolve || in.command == hostcli::Command::kDiagnose) &&
      in.arguments.empty()) {
    return FileError("no link to resolve: the batch files hold none");
  }
  std::vector<hostcli::Cookie> cookies;
  if (!in.cookies_file.empty() && !ReadCookies(in.cookies_file, &cookies, &error)) {
    return FileError(error);
  }
  std::istringstream answers_file;
  if (!in.answers_file.empty()) {
    std::string answers;
    if (!refhost::ReadInputFile(in.answers_file, &answers, &error)) {
      return FileError("cannot read the answers file " + in.answers_file + ": " + error);
    }
    answers_file.str(answers);
  }
  refhost::PluginModule module;
  if (!refhost::LoadPluginModule(plugin_path, &module, &error)) return FileError(error);

  RunPlaces places;
  if (!hostcli::StartPageSource(PageSourceSettingsFor(in, cookies), &error) ||
      !MakeWorkFolder(in, &places.work_dir)) {
    hostcli::StopPageSource(nullptr, &error);
    refhost::UnloadPluginModule(&module);
    Complain(error.empty() ? "cannot make a work folder" : error);
    return kFailed;
  }
  // The plug-in puts file names directly behind the work folder.
  places.work_text = places.work_dir.string() + static_cast<char>(fs::path::preferred_separator);

  const bool stdin_is_terminal = platform::StandardInputIsTerminal();
  hostcli::TerminalSettings terminal;
  terminal.answers =
      in.answers_file.empty() ? static_cast<std::istream*>(&std::cin) : &answers_file;
  terminal.answers_from_terminal = in.answers_file.empty() && stdin_is_terminal;
  terminal.confirm_boxes = !in.yes && stdin_is_terminal;
  hostcli::SetUpTerminal(terminal);
  host.form_handler = &AnswerForm;
  host.message_box_handler = &AnswerMessageBox;
  host.log_observer = &ShowLog;
  host.result_observer = &ShowResult;
  host.write_files = true;
  g_shown.verbose = in.verbose;
  // diagnose shows the result lines in its diagnosis.
  g_shown.json = in.json || in.command == hostcli::Command::kDiagnose;

  g_shown.registering = true;
  refhost::InitPlugin(module, in.debug ? 1 : 0, places.work_text);
  g_shown.registering = false;
  const LinkEndings endings = RunSubcommand(in, module, places);
  module.destroy();
  refhost::UnloadPluginModule(&module);
  std::vector<hostcli::Cookie> held;
  const bool cookies_read =
      hostcli::StopPageSource(in.cookie_jar.empty() ? nullptr : &held, &error);
  if (!cookies_read) Complain("the cookies are not kept: " + error);

  const bool files_written = ReportWrittenFiles();
  const bool options_saved = SaveOptions(options_path);
  const bool cookies_kept =
      cookies_read && (in.cookie_jar.empty() || KeepCookies(in.cookie_jar, held));
  bool recorded = true;
  if (!in.record_dir.empty()) {
    size_t pages = 0;
    recorded = hostcli::RecordPages(in.record_dir, &pages, &error);
    if (!recorded) {
      Complain(error);
    } else if (in.verbose) {
      hostcli::WriteToStandardError("recorded: " + std::to_string(pages) + " pages in " +
                                    in.record_dir + "\n");
    }
  }
  if (in.work_dir.empty() && !in.keep) {
    std::error_code ignored;
    fs::remove_all(places.work_dir, ignored);
  } else if (in.work_dir.empty()) {
    hostcli::WriteToStandardError("work folder kept: " + places.work_dir.string() + "\n");
  }
  if (g_shown.host_call_failed) Complain("a host function failed inside the plug-in's call");
  const bool output_written = StandardOutputWritten();
  const bool all_kept = files_written && options_saved && cookies_kept && recorded &&
                        output_written && !g_shown.host_call_failed;
  if (!all_kept || endings.dead) return kFailed;
  return endings.may_pass ? kMayPass : kDone;
}

int Main(int argc, char** argv) {
  // Standard input is read through std::cin alone, buffered; the output goes
  // through stdio.
  std::ios::sync_with_stdio(false);
  hostcli::SetUpStreams();
  // Windows: LF line ends on both streams, as natively, for pipes and scripts.
  platform::UseBinaryOutputStreams();
  hostcli::Invocation invocation;
  std::string error;
  if (!hostcli::ParseCommandLine(argc, argv, &invocation, &error)) return UsageError(error);

  if (invocation.command == hostcli::Command::kHelp) {
    hostcli::WriteToStandardOutput(invocation.help_text);
    return StandardOutputWritten() ? kDone : kFailed;
  }
  if (invocation.command == hostcli::Command::kVersion) {
    hostcli::WriteToStandardOutput(std::string("tessaly-host ") + TESSALY_VERSION +
                                   "\nhttp: " + hostcli::HttpFeature() + "\n");
    return StandardOutputWritten() ? kDone : kFailed;
  }
  return Run(invocation);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& failure) {
    Complain(std::string("unexpected failure: ") + failure.what());
  } catch (...) {
    Complain("unexpected failure");
  }
  return kFailed;
}
