#include "tessaly_host/run/run.h"

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host_platform.h"
#include "reference_host/reference_host.h"
#include "tessaly_host/pages/har_site.h"
#include "tessaly_host/pages/page_source.h"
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

namespace {

namespace fs = std::filesystem;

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

}  // namespace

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

}  // namespace hostcli
