#include "tests/fuzz/module_host.h"

#include <filesystem>

#include "platform/host_platform.h"
#include "tests/fuzz/fuzz_input.h"
#include "text/text.h"

namespace fuzz {
namespace {

refhost::PluginModule plugin;
std::string program_dir;   // with its separator
std::string combined_dir;  // the folders that combine stand-ins and variants

std::string Variant(const char* variant, const char* library) {
  return program_dir + "variants/" + variant + "/" + library;
}

// A folder of links to the libraries given; an empty path leaves that one out.
std::string MakeFolder(const char* name, const std::string& orveladdon,
                       const std::string& tarnwell) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(combined_dir) / name;
  fs::create_directories(folder);
  std::error_code ignored;
  fs::remove(folder / "orveladdon.dll", ignored);
  fs::remove(folder / "tarnwell.dll", ignored);
  if (!orveladdon.empty()) fs::create_symlink(orveladdon, folder / "orveladdon.dll");
  if (!tarnwell.empty()) fs::create_symlink(tarnwell, folder / "tarnwell.dll");
  return folder.string() + "/";
}

void Keep(const std::string& path) {
  if (platform::LoadLibraryFile(path.c_str()) == nullptr) Finding("cannot load " + path);
}

}  // namespace

void LoadModuleOnce() {
  program_dir = text::PathPart(platform::ProgramFilePath());
  std::string error;
  if (!refhost::LoadPluginModule(program_dir + "tessaly_com.so", &plugin, &error)) Finding(error);
  combined_dir = (std::filesystem::temp_directory_path() /
                  ("tessaly-fuzz-addons-" + std::to_string(platform::CurrentThreadId())))
                     .string();
  // The genuine stand-ins first: a bare name finds the first copy loaded.
  Keep(program_dir + "orveladdon.dll");
  Keep(program_dir + "tarnwell.dll");
  Keep(Variant("no-extract", "orveladdon.dll"));
  Keep(Variant("no-process", "tarnwell.dll"));
  // A link to a file already loaded finds that copy.
  MakeFolder("no-extract", Variant("no-extract", "orveladdon.dll"), program_dir + "tarnwell.dll");
  MakeFolder("no-process", program_dir + "orveladdon.dll", Variant("no-process", "tarnwell.dll"));
  MakeFolder("neither", Variant("no-extract", "orveladdon.dll"),
             Variant("no-process", "tarnwell.dll"));
  MakeFolder("no-list", program_dir + "orveladdon.dll", "");
}

const refhost::PluginModule& Plugin() { return plugin; }

std::string FolderOf(AddonFolder folder) {
  switch (folder) {
    case AddonFolder::kGenuine:
      return program_dir;
    case AddonFolder::kNoExtract:
      return combined_dir + "/no-extract/";
    case AddonFolder::kNoProcess:
      return combined_dir + "/no-process/";
    case AddonFolder::kNeither:
      return combined_dir + "/neither/";
    case AddonFolder::kMissing:
      return "/nonexistent/";
    case AddonFolder::kNoList:
      return combined_dir + "/no-list/";
  }
  return "";
}

void ResetHost() {
  refhost::ResetHost();
  refhost::HostData& host = refhost::Host();
  host.version = refhost::kDefaultHostVersion;
  host.exe_name = program_dir + "host";
  host.plg_name = "tessaly_com";
}

int32_t Init(int32_t debug, const std::string& work_dir) {
  return refhost::InitPlugin(plugin, debug, work_dir);
}

}  // namespace fuzz

// Every target that drives the module loads it before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::LoadModuleOnce();
  return 0;
}
