#include "tessaly_host/run/run.h"

#include <filesystem>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/host_platform.h"
#include "reference_host/reference_host.h"
#include "tessaly_host/pages/har_site.h"
#include "tessaly_host/pages/page_source.h"
#include "tessaly_host/run/check.h"
#include "tessaly_host/run/cookies.h"
#include "tessaly_host/run/exit_status.h"
#include "tessaly_host/run/host_callbacks.h"
#include "tessaly_host/run/kept_files.h"
#include "tessaly_host/run/link_inputs.h"
#include "tessaly_host/run/links.h"
#include "tessaly_host/run/page_source_settings.h"
#include "tessaly_host/run/places.h"
#include "tessaly_host/store/ini_file.h"
#include "tessaly_host/ui/streams.h"
#include "tessaly_host/ui/terminal_ui.h"

namespace hostcli {

namespace fs = std::filesystem;

// The plug-in module to load; sets the names the host gives the plug-in.
std::string NameThePlugin(const hostcli::Invocation& in) {
  refhost::HostData& host = refhost::Host();
  const fs::path runtime_dir = RuntimeDirectory(ProgramDirectory());
  const std::string plugin_path = in.plugin.empty() ? (runtime_dir / kPluginFile).string()
                                                    : fs::absolute(fs::u8path(in.plugin)).string();
  host.version = in.host_version;
  // The plug-in loads the add-on libraries from the folder of the host's
  // program: the folder where they came with this one.
  host.exe_name = (runtime_dir / fs::u8path(platform::ProgramFilePath()).filename()).string();
  host.plg_name = fs::u8path(plugin_path).stem().string();
  return plugin_path;
}

// Reads and checks everything given: the site, the options file, the link
// lists (their links join `in`'s), the cookies, the answers file. False,
// with `error` set, at the first that is not as it should be. `reading`
// names the one being read, for a failure that cuts it short.
bool ReadEverythingGiven(hostcli::Invocation* in, Given* given, std::string* reading,
                         std::string* error) {
  const bool pages_from_site = in->command == hostcli::Command::kResolve ||
                               in->command == hostcli::Command::kDiagnose ||
                               in->command == hostcli::Command::kComplete;
  if (pages_from_site && !in->http) {
    const std::string site = in->site.empty() ? BundledSite(ProgramDirectory()).string() : in->site;
    *reading = "the site " + site;
    if (!hostcli::LoadSiteFile(site, error)) return false;
  }
  given->options_path = in->options_file.empty() ? hostcli::DefaultOptionsPath() : in->options_file;
  *reading = "the options file " + given->options_path;
  if (!given->options_path.empty() &&
      !hostcli::ReadIniFile(given->options_path, &refhost::Host().options, error)) {
    return false;
  }
  *reading = "the link lists";
  if (!ReadBatchFiles(in, error)) return false;
  if ((in->command == hostcli::Command::kResolve || in->command == hostcli::Command::kDiagnose) &&
      in->arguments.empty()) {
    *error = "no link to resolve: the batch files hold none";
    return false;
  }
  *reading = "the cookies file " + in->cookies_file;
  if (!in->cookies_file.empty() && !ReadCookies(in->cookies_file, &given->cookies, error)) {
    return false;
  }
  if (!in->answers_file.empty()) {
    *reading = "the answers file " + in->answers_file;
    std::string answers;
    if (!refhost::ReadInputFile(in->answers_file, &answers, error)) {
      *error = "cannot read the answers file " + in->answers_file + ": " + *error;
      return false;
    }
    given->answers_file.str(answers);
  }
  return true;
}

// Starts the page source and makes the work folder. False, with `error`
// set, when either fails.
bool PreparePagesAndWorkFolder(const hostcli::Invocation& in, const Given& given, RunPlaces* places,
                               std::string* error) {
  if (!hostcli::StartPageSource(PageSourceSettingsFor(in, given.cookies), error) ||
      !MakeWorkFolder(in, &places->work_dir)) {
    hostcli::StopPageSource(nullptr, error);
    if (error->empty()) *error = "cannot make a work folder";
    return false;
  }
  // The plug-in puts file names directly behind the work folder.
  places->work_text = places->work_dir.string() + static_cast<char>(fs::path::preferred_separator);
  return true;
}

// Plugs the terminal and the host functions into the reference host.
void PlugInTheHost(const hostcli::Invocation& in, Given* given) {
  const bool stdin_is_terminal = platform::StandardInputIsTerminal();
  hostcli::TerminalSettings terminal;
  terminal.answers =
      in.answers_file.empty() ? static_cast<std::istream*>(&std::cin) : &given->answers_file;
  terminal.answers_from_terminal = in.answers_file.empty() && stdin_is_terminal;
  terminal.confirm_boxes = !in.yes && stdin_is_terminal;
  hostcli::SetUpTerminal(terminal);
  refhost::HostData& host = refhost::Host();
  host.form_handler = &AnswerForm;
  host.message_box_handler = &AnswerMessageBox;
  host.log_observer = &ShowLog;
  host.result_observer = &ShowResult;
  host.write_files = true;
  g_shown.verbose = in.verbose;
  // diagnose shows the result lines in its diagnosis, check what changed in them.
  g_shown.json = in.json || in.command == hostcli::Command::kDiagnose ||
                 in.command == hostcli::Command::kCheck;
}

namespace {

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

// Registers the plug-in, runs the subcommand, and lets the plug-in go.
LinkEndings RunThePlugin(const hostcli::Invocation& in, refhost::PluginModule* module,
                         const RunPlaces& places) {
  RegisterThePlugin(*module, in.debug ? 1 : 0, places);
  const LinkEndings endings = RunSubcommand(in, *module, places);
  module->destroy();
  refhost::UnloadPluginModule(module);
  return endings;
}

// With --record, writes the pages the run fetched. False, said, when they
// cannot be written.
bool RecordIfAsked(const hostcli::Invocation& in) {
  if (in.record_dir.empty()) return true;
  size_t pages = 0;
  std::string error;
  if (!hostcli::RecordPages(in.record_dir, &pages, &error)) {
    Complain(error);
    return false;
  }
  if (in.verbose) {
    hostcli::WriteToStandardError("recorded: " + std::to_string(pages) + " pages in " +
                                  in.record_dir + "\n");
  }
  return true;
}

// Keeps what the run leaves: the files the plug-in wrote, its options, the
// cookies, the recorded pages; removes a temporary work folder unless
// --keep. False when something could not be kept, each said.
bool KeepWhatTheRunLeft(const hostcli::Invocation& in, const Given& given,
                        const RunPlaces& places) {
  std::vector<hostcli::Cookie> held;
  std::string error;
  const bool cookies_read =
      hostcli::StopPageSource(in.cookie_jar.empty() ? nullptr : &held, &error);
  if (!cookies_read) Complain("the cookies are not kept: " + error);

  const bool files_written = ReportWrittenFiles();
  const bool options_saved = SaveOptions(given.options_path, in.options_file.empty());
  const bool cookies_kept =
      cookies_read && (in.cookie_jar.empty() || KeepCookies(in.cookie_jar, held));
  const bool recorded = RecordIfAsked(in);
  if (in.work_dir.empty() && !in.keep) {
    std::error_code ignored;
    fs::remove_all(places.work_dir, ignored);
  } else if (in.work_dir.empty()) {
    hostcli::WriteToStandardError("work folder kept: " + places.work_dir.string() + "\n");
  }
  return files_written && options_saved && cookies_kept && recorded;
}

// The exit status of a run that got as far as the plug-in.
int ExitStatus(bool all_kept, const LinkEndings& endings) {
  const bool failed_inside = SayWhatFailedInsideThePlugin();
  const bool output_written = StandardOutputWritten();
  if (!all_kept || !output_written || failed_inside || endings.dead) return kFailed;
  return endings.may_pass ? kMayPass : kDone;
}

}  // namespace

void RegisterThePlugin(const refhost::PluginModule& module, int debug, const RunPlaces& places) {
  g_shown.registering = true;
  refhost::InitPlugin(module, debug, places.work_text);
  g_shown.registering = false;
}

bool SayWhatFailedInsideThePlugin() {
  if (g_shown.host_call_failed) Complain("a host function failed inside the plug-in's call");
  const std::string& source_broken = hostcli::PageSourceBroken();
  if (!source_broken.empty()) Complain(source_broken);
  return g_shown.host_call_failed || !source_broken.empty();
}

int Run(hostcli::Invocation in) {
  if (in.command == hostcli::Command::kCheck) return RunCheck(std::move(in));
  refhost::ResetHost();
  g_shown = Shown();
  Given given;
  given.plugin_path = NameThePlugin(in);
  std::string error;
  // Out of memory while an input is read is a failure of that input, told
  // by its name, like any other it may have.
  std::string reading;
  try {
    if (!ReadEverythingGiven(&in, &given, &reading, &error)) return FileError(error);
  } catch (const std::bad_alloc&) {
    return FileError("cannot read " + reading + ": out of memory");
  }
  refhost::PluginModule module;
  if (!refhost::LoadPluginModule(given.plugin_path, &module, &error)) return FileError(error);

  RunPlaces places;
  if (!PreparePagesAndWorkFolder(in, given, &places, &error)) {
    refhost::UnloadPluginModule(&module);
    Complain(error);
    return kFailed;
  }
  PlugInTheHost(in, &given);
  const LinkEndings endings = RunThePlugin(in, &module, places);
  const bool all_kept = KeepWhatTheRunLeft(in, given, places);
  return ExitStatus(all_kept, endings);
}

}  // namespace hostcli
