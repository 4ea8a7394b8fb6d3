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
#include <cstddef>
#include <exception>
#include <filesystem>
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
#include "tessaly_host/cli_options.h"
#include "tessaly_host/ini_file.h"
#include "tessaly_host/link_report.h"
#include "tessaly_host/page_source.h"
#include "tessaly_host/streams.h"
#include "tessaly_host/terminal_ui.h"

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
fs::path ProgramDirectory() { return fs::u8path(platform::ModuleFilePath(nullptr)).parent_path(); }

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
  std::string lower;
  for (char c : link) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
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

// Resolves each link; reports each as it ends. False when a link gave no
// file (or none to complete).
bool ResolveLinks(const hostcli::Invocation& in, const refhost::PluginModule& module,
                  const RunPlaces& places) {
  const bool complete = in.command == hostcli::Command::kComplete;
  const std::vector<std::string> links =
      complete ? std::vector<std::string>{in.arguments[0]} : in.arguments;
  bool all_resolved = true;
  for (size_t i = 0; i < links.size(); ++i) {
    const Marks marks = MarkNow();
    module.get_direct_link(links[i].c_str());
    const hostcli::LinkReport report = ReportSince(marks, i + 1, links[i]);
    if (in.debug && links.size() > 1) {
      MoveDumps(marks, i + 1, links[i], places.work_dir, places.work_text);
    }
    if (in.json) hostcli::WriteToStandardOutput(hostcli::ReportJson(report) + "\n");
    const bool resolved = hostcli::GaveFileLink(report);
    if (!resolved) Complain(hostcli::FailureNote(report));
    all_resolved = all_resolved && resolved;

    if (complete) {
      module.on_success(in.arguments[0].c_str(), in.arguments[1].c_str(), in.arguments[2].c_str());
    } else if (!in.complete_file.empty()) {
      const std::string file_link = FirstFileLink(report.results);
      if (file_link.empty()) {
        // A link that gave none has had its note already.
        if (resolved) Complain(links[i] + " gave no file whose download could be completed");
        return false;
      }
      module.on_success(file_link.c_str(), file_link.c_str(), in.complete_file.c_str());
    }
  }
  return all_resolved;
}

// Runs the subcommand on an initialised plug-in. False when it could not do
// what was asked.
bool RunSubcommand(const hostcli::Invocation& in, const refhost::PluginModule& module,
                   const RunPlaces& places) {
  switch (in.command) {
    case hostcli::Command::kResolve:
    case hostcli::Command::kComplete:
      return ResolveLinks(in, module, places);
    case hostcli::Command::kOptions:
      module.get_options();
      if (!g_shown.forms.empty() && g_shown.forms.back().reply.empty()) {
        Complain("the settings form was cancelled");
        return false;
      }
      return true;
    case hostcli::Command::kAbout:
      module.get_about();
      return true;
    default:
      return true;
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
    bool failed = false;
    for (const std::string& path : host.failed_writes) failed = failed || path == file.first;
    if (failed) {
      Complain("cannot write " + file.first);
      all_written = false;
    } else if (g_shown.verbose) {
      hostcli::WriteToStandardError("wrote: " + file.first + "\n");
    }
  }
  return all_written;
}

int Run(const hostcli::Invocation& in) {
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
  host.exe_name = (runtime_dir / fs::u8path(platform::ModuleFilePath(nullptr)).filename()).string();
  host.plg_name = fs::u8path(plugin_path).stem().string();

  // Everything given is read and checked first.
  std::string error;
  const bool pages_from_site =
      in.command == hostcli::Command::kResolve || in.command == hostcli::Command::kComplete;
  if (pages_from_site && !in.http) {
    const std::string site = in.site.empty() ? BundledSite(program_dir).string() : in.site;
    if (!refhost::LoadSite(site, &error)) return FileError(error);
  }
  const std::string options_path =
      in.options_file.empty() ? hostcli::DefaultOptionsPath() : in.options_file;
  if (!options_path.empty() && !hostcli::ReadIniFile(options_path, &host.options, &error)) {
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
  if (!hostcli::StartPageSource(in, {}, &error) || !MakeWorkFolder(in, &places.work_dir)) {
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
  g_shown.json = in.json;

  g_shown.registering = true;
  refhost::InitPlugin(module, in.debug ? 1 : 0, places.work_text);
  g_shown.registering = false;
  const bool done = RunSubcommand(in, module, places);
  module.destroy();
  refhost::UnloadPluginModule(&module);
  hostcli::StopPageSource(nullptr, &error);

  const bool files_written = ReportWrittenFiles();
  const bool options_saved = SaveOptions(options_path);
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
  const bool all_done = done && files_written && options_saved && recorded;
  return all_done && !g_shown.host_call_failed ? kDone : kFailed;
}

int Main(int argc, char** argv) {
  // Standard input is read through std::cin alone, buffered; the output goes
  // through stdio.
  std::ios::sync_with_stdio(false);
  // Windows: LF line ends on standard output, as natively, for pipes and scripts.
  platform::UseBinaryStandardOutput();
  hostcli::Invocation invocation;
  std::string error;
  if (!hostcli::ParseCommandLine(argc, argv, &invocation, &error)) return UsageError(error);

  if (invocation.command == hostcli::Command::kHelp) {
    hostcli::WriteToStandardOutput(invocation.help_text);
    return kDone;
  }
  if (invocation.command == hostcli::Command::kVersion) {
    hostcli::WriteToStandardOutput(std::string("tessaly-host ") + TESSALY_VERSION +
                                   "\nhttp: " + hostcli::HttpFeature() + "\n");
    return kDone;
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
