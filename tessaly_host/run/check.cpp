#include "tessaly_host/run/check.h"

#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "reference_host/reference_host.h"
#include "resolve/site_links.h"
#include "tessaly_host/pages/har_site.h"
#include "tessaly_host/pages/page_source.h"
#include "tessaly_host/report/check_compare.h"
#include "tessaly_host/report/diagnose.h"
#include "tessaly_host/report/link_report.h"
#include "tessaly_host/run/cookies.h"
#include "tessaly_host/run/exit_status.h"
#include "tessaly_host/run/host_callbacks.h"
#include "tessaly_host/run/links.h"
#include "tessaly_host/run/places.h"
#include "tessaly_host/run/run.h"
#include "tessaly_host/ui/streams.h"

namespace hostcli {

namespace {

namespace fs = std::filesystem;

using Pages = std::map<std::string, refhost::Page>;

// What check read before either side runs.
struct CheckInputs {
  Pages recording;
  Pages source;  // without --http
  refhost::OptionMap options;
  std::vector<std::string> links;
};

// The pages of the site at `path`, read as --site reads it.
bool ReadPages(const std::string& path, Pages* pages, std::string* error) {
  refhost::Host().pages.clear();
  if (!hostcli::LoadSiteFile(path, error)) return false;
  *pages = std::move(refhost::Host().pages);
  refhost::Host().pages.clear();
  return true;
}

// The links to check: those given, or every details-page link of the
// recording. False, with `error` set, when there are none.
bool LinksToCheck(const hostcli::Invocation& in, const Pages& recording,
                  std::vector<std::string>* links, std::string* error) {
  if (!in.arguments.empty()) {
    *links = in.arguments;
    return true;
  }
  if (!in.batch_files.empty()) {
    *error = "no link to check: the batch files hold none";
    return false;
  }
  for (const auto& page : recording) {
    if (resolve::IsDetailsLink(page.first)) links->push_back(page.first);
  }
  if (links->empty())
    *error = "no link to check: the recording " + in.against + " has no details page";
  return !links->empty();
}

// Reads the recording, the site, and everything else given. False, with
// `error` set, at the first that does not read.
bool ReadInputs(hostcli::Invocation* in, Given* given, CheckInputs* inputs, std::string* error) {
  std::string reading = "the recording " + in->against;
  try {
    if (!ReadPages(in->against, &inputs->recording, error)) {
      *error = "the recording does not read: " + *error;
      return false;
    }
    if (!in->http) {
      const std::string site =
          in->site.empty() ? BundledSite(ProgramDirectory()).string() : in->site;
      reading = "the site " + site;
      if (!ReadPages(site, &inputs->source, error)) return false;
    }
    if (!ReadEverythingGiven(in, given, &reading, error)) return false;
  } catch (const std::bad_alloc&) {
    *error = "cannot read " + reading + ": out of memory";
    return false;
  }
  inputs->options = refhost::Host().options;
  return LinksToCheck(*in, inputs->recording, &inputs->links, error);
}

// How one side's run ended besides its links.
struct SideEnd {
  std::vector<LinkReport> reports;
  bool broken = false;  // a host function failed, or a page could not be fetched whole
};

// Runs every link on `pages`, or with `in.http` on the network, in a plug-in
// loaded for this side alone. `held`, when not null, takes the cookies the
// session holds at the end. False, said, when the side could not run.
bool RunSide(const hostcli::Invocation& in, Given* given, const CheckInputs& inputs,
             const Pages& pages, std::vector<hostcli::Cookie>* held, SideEnd* end) {
  refhost::ResetHost();
  g_shown = Shown();
  NameThePlugin(in);
  refhost::Host().options = inputs.options;
  refhost::Host().pages = pages;
  given->answers_file.clear();
  given->answers_file.seekg(0);

  std::string error;
  refhost::PluginModule module;
  if (!refhost::LoadPluginModule(given->plugin_path, &module, &error)) {
    Complain(error);
    return false;
  }
  RunPlaces places;
  if (!PreparePagesAndWorkFolder(in, *given, &places, &error)) {
    refhost::UnloadPluginModule(&module);
    Complain(error);
    return false;
  }
  PlugInTheHost(in, given);
  // Nothing the plug-in asks to write is written: check leaves no files.
  refhost::Host().write_files = false;
  RegisterThePlugin(module, 0, places);
  for (size_t i = 0; i < inputs.links.size(); ++i) {
    end->reports.push_back(ResolveLink(module, i + 1, inputs.links[i]));
  }
  module.destroy();
  refhost::UnloadPluginModule(&module);

  end->broken = SayWhatFailedInsideThePlugin();
  const bool cookies_read = hostcli::StopPageSource(held, &error);
  if (!cookies_read) Complain("the cookies are not kept: " + error);
  std::error_code ignored;
  fs::remove_all(places.work_dir, ignored);
  return cookies_read;
}

// How the links compared.
struct Verdict {
  bool changed = false;   // some change shown without -v
  bool dead = false;      // a link that resolved no longer does
  bool may_pass = false;  // a link gave no file only for a fetch that may pass later
};

// Writes what changed for each link; tells how they compared.
Verdict Compare(const hostcli::Invocation& in, const SideEnd& recorded, const SideEnd& now) {
  Verdict verdict;
  for (size_t i = 0; i < recorded.reports.size() && i < now.reports.size(); ++i) {
    const LinkReport& then_report = recorded.reports[i];
    const LinkReport& now_report = now.reports[i];
    const LinkDiagnosis then_diagnosis = DiagnoseLink(then_report);
    const LinkDiagnosis now_diagnosis = DiagnoseLink(now_report);
    const CheckSide then{&then_report, &then_diagnosis};
    const CheckSide today{&now_report, &now_diagnosis};
    const std::vector<LinkChange> changes = CompareSides(then, today);
    for (const LinkChange& change : changes) verdict.changed = verdict.changed || !change.moved;
    if (!now_diagnosis.resolved && MayPassLater(now_report)) {
      verdict.may_pass = true;
    } else if (then_diagnosis.resolved && !now_diagnosis.resolved) {
      verdict.dead = true;
    }
    hostcli::WriteToStandardOutput(
        in.json ? ChangesJson(now_report.link, then, today, changes, in.verbose) + "\n"
                : ChangesText(now_report.link, then, today, changes, in.verbose));
    if (hostcli::StandardOutputProblem().failed) break;
  }
  return verdict;
}

}  // namespace

int RunCheck(hostcli::Invocation in) {
  refhost::ResetHost();
  g_shown = Shown();
  Given given;
  given.plugin_path = NameThePlugin(in);
  CheckInputs inputs;
  std::string error;
  if (!ReadInputs(&in, &given, &inputs, &error)) return UsageError(error);

  // The recording's side never goes to the network.
  hostcli::Invocation recorded_in = in;
  recorded_in.http = false;
  SideEnd recorded, now;
  if (in.verbose)
    hostcli::WriteToStandardError("check: against the recording " + in.against + "\n");
  if (!RunSide(recorded_in, &given, inputs, inputs.recording, nullptr, &recorded)) return kFailed;
  if (in.verbose) hostcli::WriteToStandardError("check: against the pages given\n");
  std::vector<hostcli::Cookie> held;
  if (!RunSide(in, &given, inputs, inputs.source, in.cookie_jar.empty() ? nullptr : &held, &now)) {
    return kFailed;
  }
  const bool cookies_kept = in.cookie_jar.empty() || KeepCookies(in.cookie_jar, held);

  const Verdict verdict = Compare(in, recorded, now);
  const bool output_written = StandardOutputWritten();
  if (!output_written || !cookies_kept || recorded.broken || now.broken || verdict.dead) {
    return kFailed;
  }
  if (verdict.may_pass) return kMayPass;
  return verdict.changed ? kChanged : kDone;
}

}  // namespace hostcli
