// tessaly-host: drives the plug-in through the reference host from the
// command line.
//
//   tessaly-host resolve [--plugin PATH] [--site MANIFEST] [--debug] [--verbose] LINK...
//
// Loads the plug-in (default: beside this program), serves the fixture site,
// resolves each link with PlgGetDirectLink and prints the result lines the
// host received; --verbose adds the registration line and the host log.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "host/reference_host.h"
#include "platform/platform.h"

#ifndef TESSALY_DEFAULT_SITE
#define TESSALY_DEFAULT_SITE "fixtures/site/manifest.txt"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kUsageError = 2;
constexpr char kUsage[] =
    "usage: tessaly-host resolve [--plugin PATH] [--site MANIFEST] [--debug] [--verbose] LINK...";

#if defined(_WIN32)
constexpr char kPluginFile[] = "tessaly_com.dll";
constexpr char kProgramFile[] = "tessaly-host.exe";
#else
constexpr char kPluginFile[] = "tessaly_com.so";
constexpr char kProgramFile[] = "tessaly-host";
#endif

struct ResolveRequest {
  std::string plugin;  // empty: the one beside the program
  std::string site = TESSALY_DEFAULT_SITE;
  bool debug = false;
  bool verbose = false;
  std::vector<std::string> links;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tessaly-host: %s\n", message.c_str());
  return kUsageError;
}

// The folder this program was started from: the plug-in, the add-on
// libraries and the program sit side by side there.
fs::path ProgramDirectory() { return fs::path(platform::ModuleFilePath(nullptr)).parent_path(); }

// Reads the arguments after "resolve". False, with `error` set, on a usage error.
bool ParseResolve(int argc, char** argv, ResolveRequest* request, std::string* error) {
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--plugin" || argument == "--site") {
      if (i + 1 >= argc) {
        *error = argument + " needs a path";
        return false;
      }
      (argument == "--plugin" ? request->plugin : request->site) = argv[++i];
    } else if (argument == "--debug") {
      request->debug = true;
    } else if (argument == "--verbose") {
      request->verbose = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      *error = "unknown option " + argument;
      return false;
    } else {
      request->links.push_back(argument);
    }
  }
  if (request->links.empty()) {
    *error = "no link to resolve";
    return false;
  }
  return true;
}

// A fresh, empty folder for the plug-in's files; empty path on failure.
fs::path MakeWorkDirectory() {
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

int Resolve(const ResolveRequest& request, const fs::path& program_dir) {
  refhost::ResetHost();
  refhost::HostData& host = refhost::Host();
  host.version = 2049;
  host.exe_name = (program_dir / kProgramFile).string();
  host.plg_name = "tessaly_com";
  host.print_message_boxes = true;

  std::string error;
  if (!refhost::LoadSite(request.site, &error)) return UsageError(error);

  const std::string plugin_path = request.plugin.empty() ? (program_dir / kPluginFile).string()
                                                         : fs::absolute(request.plugin).string();
  refhost::PluginModule module;
  if (!refhost::LoadPluginModule(plugin_path, &module, &error)) return UsageError(error);

  const fs::path work_dir = MakeWorkDirectory();
  if (work_dir.empty()) {
    refhost::UnloadPluginModule(&module);
    return UsageError("cannot make a work folder");
  }
  // The plug-in puts file names directly behind the work folder.
  const std::string work_text =
      work_dir.string() + static_cast<char>(fs::path::preferred_separator);

  refhost::InitPlugin(module, request.debug ? 1 : 0, work_text);
  const size_t registration_lines = host.results.size();
  for (const std::string& link : request.links) module.get_direct_link(link.c_str());
  module.destroy();
  refhost::UnloadPluginModule(&module);

  std::error_code ignored;
  fs::remove_all(work_dir, ignored);

  const size_t first = request.verbose ? 0 : registration_lines;
  for (size_t i = first; i < host.results.size(); ++i) std::printf("%s\n", host.results[i].c_str());
  if (request.verbose) {
    for (const std::string& line : host.log) std::printf("log: %s\n", line.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError(std::string("no subcommand; ") + kUsage);
  const std::string subcommand = argv[1];
  if (subcommand != "resolve") {
    return UsageError("unknown subcommand " + subcommand + "; " + kUsage);
  }
  ResolveRequest request;
  std::string error;
  if (!ParseResolve(argc, argv, &request, &error)) return UsageError(error + "; " + kUsage);
  return Resolve(request, ProgramDirectory());
}
