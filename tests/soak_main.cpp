// Many requests in one process, for scripts/soak.sh: the plug-in module loaded
// once, the bundled site's links in turn with every ending (one file, several
// files, not found, the en-US fallback, an empty reply, a direct link, an
// unsupported link) and a finished download after every few. Prints the
// resident memory every 10,000 requests and, at the end, the open file
// descriptors and how many mappings of each add-on library are left.
//
// Usage: soak REQUESTS MANIFEST   (natively, from the folder it was built in)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "reference_host/reference_host.h"
#include "settings/options.h"
#include "text/text.h"

namespace {

const char* const kLinks[] = {
    "https://www.tessaly.com/en-us/download/details.aspx?id=1001",  // one file
    "https://www.tessaly.com/en-us/download/details.aspx?id=1002",  // several files
    "https://www.tessaly.com/en-us/download/details.aspx?id=1003",  // English only
    "https://www.tessaly.com/en-us/download/details.aspx?id=1004",  // not found
    "https://www.tessaly.com/de-de/download/details.aspx?id=1005",  // en-US fallback
    "https://www.tessaly.com/en-us/download/details.aspx?id=1006",  // empty reply
    "https://download.tessaly.com/download/setup.exe",              // direct link
    "https://www.tessaly.com/en-us/search?q=tool",                  // unsupported
};
constexpr size_t kLinkCount = sizeof(kLinks) / sizeof(kLinks[0]);
constexpr long kReportEvery = 10000;

// A line of /proc/self/status, such as "VmRSS:	  5120 kB".
std::string StatusLine(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return line;
  }
  return key + ": ?";
}

size_t OpenDescriptors() {
  size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    (void)entry;
    ++count;
  }
  return count > 0 ? count - 1 : 0;  // less the one that lists them
}

size_t Mappings(const std::string& file_name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  size_t count = 0;
  while (std::getline(maps, line)) {
    if (line.size() >= file_name.size() &&
        line.compare(line.size() - file_name.size(), file_name.size(), file_name) == 0) {
      ++count;
    }
  }
  return count;
}

// What the host keeps of each call; emptied after every request, so that the
// host's own records do not grow.
void ForgetWhatTheHostSaw() {
  refhost::HostData& host = refhost::Host();
  host.log.clear();
  host.results.clear();
  host.fetched.clear();
  host.forms.clear();
  host.written_files.clear();
  host.option_writes.clear();
  host.option_reads.clear();
  host.message_boxes.clear();
  host.calls.clear();
}

void Report(const char* when) {
  std::printf("%s: open descriptors %zu, orveladdon.dll mappings %zu, tarnwell.dll mappings %zu\n",
              when, OpenDescriptors(), Mappings("/orveladdon.dll"), Mappings("/tarnwell.dll"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s REQUESTS MANIFEST\n", argv[0]);
    return 2;
  }
  const long requests = std::atol(argv[1]);
  const std::string dir = text::PathPart(platform::ModuleFilePath(nullptr));
  std::string error;
  if (!refhost::LoadSite(argv[2], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  refhost::HostData& host = refhost::Host();
  host.version = refhost::kDefaultHostVersion;
  host.exe_name = dir + "host";
  host.plg_name = "tessaly_com";
  host.options[{"tessaly_com", settings::kDescFileNameKey}] = "%filename%.html";
  refhost::PluginModule plugin;
  if (!refhost::LoadPluginModule(dir + "tessaly_com.so", &plugin, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Report("before");
  refhost::InitPlugin(plugin, 1, "/nonexistent/");
  std::printf("%8ld requests: %s\n", 0L, StatusLine("VmRSS").c_str());
  std::string last_result;
  size_t results = 0;  // what reached the host, to show that every ending ran
  size_t boxes = 0;
  size_t files = 0;
  for (long request = 1; request <= requests; ++request) {
    plugin.get_direct_link(kLinks[static_cast<size_t>(request - 1) % kLinkCount]);
    if (!host.results.empty()) last_result = host.results.back();
    // A download finishes after every few requests.
    if (request % 5 == 0 && !last_result.empty()) {
      const std::string done = last_result.substr(0, last_result.find('|'));
      plugin.on_success(done.c_str(), done.c_str(), "/downloads/setup.exe");
    }
    results += host.results.size();
    boxes += host.message_boxes.size();
    files += host.written_files.size();
    ForgetWhatTheHostSaw();
    if (request % kReportEvery == 0) {
      std::printf("%8ld requests: %s\n", request, StatusLine("VmRSS").c_str());
      std::fflush(stdout);
    }
  }
  std::printf("result lines %zu, warning boxes %zu, files written (dumps included) %zu\n", results,
              boxes, files);
  Report("after the requests");
  plugin.destroy();
  refhost::UnloadPluginModule(&plugin);
  Report("after unloading the module");
  return 0;
}
