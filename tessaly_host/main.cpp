// tessaly-host: a command-line host for the plug-in, on the reference host's
// functions and services with live parts plugged in: pages from the fixture
// site or the network, forms and message boxes in the terminal, options in an
// INI file, files written for real. `tessaly-host --help` tells how to use it.
//
// A run reads and checks everything it was given (command line, site, options
// file, answers file, plug-in module) before it calls the plug-in, so that a
// usage error writes nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "reference_host/reference_host.h"
#include "tessaly_host/cli_options.h"
#include "tessaly_host/ini_file.h"
#include "tessaly_host/terminal_ui.h"

#if defined(TESSALY_HOST_HAVE_HTTP)
#include "tessaly_host/http_source.h"
#endif

#ifndef TESSALY_DEFAULT_SITE
#define TESSALY_DEFAULT_SITE "fixtures/site/manifest.txt"
#endif
#ifndef TESSALY_VERSION
#define TESSALY_VERSION "0"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

#if defined(_WIN32)
constexpr char kPluginFile[] = "tessaly_com.dll";
#else
constexpr char kPluginFile[] = "tessaly_com.so";
#endif

// What the observers print: the registration line only with --verbose, the
// other result lines always, the host log with --verbose.
bool g_print_results = false;
bool g_verbose = false;

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Complain(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "tessaly-host: %s\n", message.c_str());
}

int UsageError(const std::string& message) {
  Complain(message + " (see tessaly-host --help)");
  return kUsageError;
}

void PrintResult(const std::string& line) {
  if (g_print_results) Print(line + "\n");
}

// One log entry per "log: " line; the line breaks inside an entry (the
// response headers) continue it, indented.
void PrintLog(const std::string& text) {
  if (!g_verbose) return;
  std::string shown = "log: ";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    shown += text[i] == '\r' || text[i] == '\n' ? std::string("\n     ") : std::string(1, text[i]);
  }
  Print(shown + "\n");
}

// The folder this program was started from: the plug-in, the add-on
// libraries and the program sit side by side there.
fs::path ProgramDirectory() { return fs::path(platform::ModuleFilePath(nullptr)).parent_path(); }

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
  fs::create_directories(in.work_dir, status);
  *folder = fs::absolute(in.work_dir, status);
  return !status && fs::is_directory(*folder, status);
}

// The text of the first file a resolve handed to the host ("LINK|0"), from
// result `first` on; "" when it handed none.
std::string FirstFileLink(size_t first) {
  const std::vector<std::string>& results = refhost::Host().results;
  for (size_t i = first; i < results.size(); ++i) {
    const size_t bar = results[i].rfind('|');
    if (bar != std::string::npos && bar > 0) return results[i].substr(0, bar);
  }
  return std::string();
}

// Runs the subcommand on an initialised plug-in. False when it could not do
// what was asked (resolve --complete without a file to complete).
bool RunSubcommand(const hostcli::Invocation& in, const refhost::PluginModule& module) {
  using hostcli::Command;
  switch (in.command) {
    case Command::kResolve:
      for (const std::string& link : in.arguments) {
        const size_t first = refhost::Host().results.size();
        module.get_direct_link(link.c_str());
        if (in.complete_file.empty()) continue;
        const std::string file_link = FirstFileLink(first);
        if (file_link.empty()) {
          Complain(link + " gave no file whose download could be completed");
          return false;
        }
        module.on_success(file_link.c_str(), file_link.c_str(), in.complete_file.c_str());
      }
      return true;
    case Command::kComplete:
      module.get_direct_link(in.arguments[0].c_str());
      module.on_success(in.arguments[0].c_str(), in.arguments[1].c_str(), in.arguments[2].c_str());
      return true;
    case Command::kOptions:
      module.get_options();
      return true;
    case Command::kAbout:
      module.get_about();
      return true;
    default:
      return true;
  }
}

// Writes the options back when the plug-in changed any. False when they could
// not be kept.
bool SaveOptions(const std::string& path) {
  const refhost::HostData& host = refhost::Host();
  if (host.option_writes.empty()) return true;
  if (path.empty()) {
    Complain("the options are not kept: no --options and no HOME or XDG_CONFIG_HOME");
    return false;
  }
  std::string error;
  if (!hostcli::WriteIniFile(path, host.options, &error)) {
    Complain(error);
    return false;
  }
  return true;
}

// Reports the files the plug-in asked for. False when one could not be written.
bool ReportWrittenFiles() {
  const refhost::HostData& host = refhost::Host();
  for (const auto& file : host.written_files) {
    const bool failed = std::find(host.failed_writes.begin(), host.failed_writes.end(),
                                  file.first) != host.failed_writes.end();
    if (failed) {
      Complain("cannot write " + file.first);
    } else if (g_verbose) {
      Print("wrote: " + file.first + "\n");
    }
  }
  return host.failed_writes.empty();
}

bool StartPageSource(const hostcli::Invocation& in, std::string* error) {
#if defined(TESSALY_HOST_HAVE_HTTP)
  if (in.http) {
    hostcli::HttpSettings settings;
    settings.timeout_seconds = in.timeout_seconds;
    settings.user_agent =
        in.user_agent.empty() ? std::string("tessaly-host/") + TESSALY_VERSION : in.user_agent;
    settings.connect_to = in.connect_to;
    if (!hostcli::StartHttpSource(settings, error)) return false;
    refhost::Host().page_source = &hostcli::FetchOverHttp;
  }
#else
  (void)in;
  (void)error;
#endif
  return true;
}

void StopPageSource() {
#if defined(TESSALY_HOST_HAVE_HTTP)
  if (refhost::Host().page_source != nullptr) hostcli::StopHttpSource();
#endif
}

bool PageSourceFailed() {
#if defined(TESSALY_HOST_HAVE_HTTP)
  return hostcli::HttpFetchFailed();
#else
  return false;
#endif
}

int Run(const hostcli::Invocation& in) {
  refhost::ResetHost();
  refhost::HostData& host = refhost::Host();
  const fs::path program_dir = ProgramDirectory();
  const std::string plugin_path =
      in.plugin.empty() ? (program_dir / kPluginFile).string() : fs::absolute(in.plugin).string();
  host.version = in.host_version;
  host.exe_name = platform::ModuleFilePath(nullptr);
  host.plg_name = fs::path(plugin_path).stem().string();

  // Everything given is read and checked first.
  std::string error;
  if (!in.http && !refhost::LoadSite(in.site.empty() ? TESSALY_DEFAULT_SITE : in.site, &error)) {
    return UsageError(error);
  }
  const std::string options_path =
      in.options_file.empty() ? hostcli::DefaultOptionsPath() : in.options_file;
  if (!options_path.empty() && !hostcli::ReadIniFile(options_path, &host.options, &error)) {
    return UsageError(error);
  }
  std::ifstream answers_file;
  if (!in.answers_file.empty()) {
    answers_file.open(in.answers_file, std::ios::binary);
    if (!answers_file) return UsageError("cannot read the answers file " + in.answers_file);
  }
  refhost::PluginModule module;
  if (!refhost::LoadPluginModule(plugin_path, &module, &error)) return UsageError(error);

  fs::path work_dir;
  if (!StartPageSource(in, &error) || !MakeWorkFolder(in, &work_dir)) {
    StopPageSource();
    refhost::UnloadPluginModule(&module);
    Complain(error.empty() ? "cannot make a work folder" : error);
    return kFailed;
  }

  const bool stdin_is_terminal = platform::StandardInputIsTerminal();
  hostcli::TerminalSettings terminal;
  terminal.answers =
      in.answers_file.empty() ? static_cast<std::istream*>(&std::cin) : &answers_file;
  terminal.answers_from_terminal = in.answers_file.empty() && stdin_is_terminal;
  terminal.confirm_boxes = !in.yes && stdin_is_terminal;
  hostcli::SetUpTerminal(terminal);
  host.form_handler = &hostcli::RunForm;
  host.message_box_handler = &hostcli::ShowMessageBox;
  host.log_observer = &PrintLog;
  host.result_observer = &PrintResult;
  host.write_files = true;
  g_verbose = in.verbose;

  // The plug-in puts file names directly behind the work folder.
  const std::string work_text =
      work_dir.string() + static_cast<char>(fs::path::preferred_separator);
  g_print_results = in.verbose;  // the registration line
  refhost::InitPlugin(module, in.debug ? 1 : 0, work_text);
  g_print_results = true;
  const bool done = RunSubcommand(in, module);
  module.destroy();
  refhost::UnloadPluginModule(&module);
  StopPageSource();

  const bool files_written = ReportWrittenFiles();
  const bool options_saved = SaveOptions(options_path);
  if (in.work_dir.empty() && !in.keep) {
    std::error_code ignored;
    fs::remove_all(work_dir, ignored);
  } else if (in.work_dir.empty()) {
    Print("work folder kept: " + work_dir.string() + "\n");
  }
  return done && files_written && options_saved && !PageSourceFailed() ? kDone : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  hostcli::Invocation invocation;
  std::string error;
  if (!hostcli::ParseCommandLine(argc, argv, &invocation, &error)) return UsageError(error);
  if (invocation.command == hostcli::Command::kHelp) {
    Print(hostcli::HelpText());
    return kDone;
  }
  if (invocation.command == hostcli::Command::kVersion) {
    Print(std::string("tessaly-host ") + TESSALY_VERSION + "\n");
    return kDone;
  }
  return Run(invocation);
}
