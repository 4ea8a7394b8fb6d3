// Many requests in one process, for scripts/soak.sh: the plug-in module loaded
// once, the bundled site's links in turn with every ending (one file, several
// files, not found, the en-US fallback, an empty reply, a direct link, an
// unsupported link) and a finished download after every few. The plug-in
// loads and releases its add-on libraries on every request, as it does in a
// host. Prints the private memory every 10,000 requests, and before and
// after the requests and after unloading the module the process's next
// thread-local storage slot, handles (file descriptors natively), threads and
// private memory, and which add-on libraries are still loaded. Built natively
// and for Win32 (run under Wine).
//
// Usage: soak REQUESTS MANIFEST   (from the folder it was built in)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host_platform.h"
#include "platform/process_probe.h"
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

#ifdef _WIN32
constexpr char kPluginFile[] = "tessaly_com.dll";
constexpr char kHostFile[] = "host.exe";
constexpr char kHandles[] = "handles";
#else
constexpr char kPluginFile[] = "tessaly_com.so";
constexpr char kHostFile[] = "host";
constexpr char kHandles[] = "open descriptors";
#endif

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

std::string Count(bool known, uint64_t count) {
  return known ? std::to_string(count) : std::string("not given by this system");
}

void ReportMemory(long requests) {
  std::printf("%8ld requests: private memory %llu kB\n", requests,
              static_cast<unsigned long long>(platform::ReadProcessFigures().private_bytes / 1024));
  std::fflush(stdout);
}

void ReportProcess(const char* when) {
  const platform::ProcessFigures figures = platform::ReadProcessFigures();
  std::string loaded;
  for (const char* addon : {"orveladdon.dll", "tarnwell.dll"}) {
    if (platform::IsModulePresent(addon)) loaded += std::string(loaded.empty() ? "" : ", ") + addon;
  }
  std::printf(
      "%s: next TLS slot %u, %s %s, threads %s, private memory %llu kB, add-on libraries "
      "loaded: %s\n",
      when, figures.next_tls_slot, kHandles,
      Count(figures.has_handle_count, figures.handle_count).c_str(),
      Count(figures.has_thread_count, figures.thread_count).c_str(),
      static_cast<unsigned long long>(figures.private_bytes / 1024),
      loaded.empty() ? "none" : loaded.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s REQUESTS MANIFEST\n", argv[0]);
    return 2;
  }
  const long requests = std::atol(argv[1]);
  const std::string dir = text::PathPart(platform::ProgramFilePath());
  std::string error;
  if (!refhost::LoadSite(argv[2], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  refhost::HostData& host = refhost::Host();
  host.version = refhost::kDefaultHostVersion;
  host.exe_name = dir + kHostFile;
  host.plg_name = "tessaly_com";
  host.options[{"tessaly_com", settings::kDescFileNameKey}] = "%filename%.html";
  refhost::PluginModule plugin;
  if (!refhost::LoadPluginModule(dir + kPluginFile, &plugin, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  refhost::InitPlugin(plugin, 1, "/nonexistent/");
  ReportProcess("before the requests");
  ReportMemory(0);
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
    if (request % kReportEvery == 0) ReportMemory(request);
  }
  std::printf("result lines %zu, warning boxes %zu, files written (dumps included) %zu\n", results,
              boxes, files);
  ReportProcess("after the requests");
  plugin.destroy();
  refhost::UnloadPluginModule(&plugin);
  ReportProcess("after unloading the module");
  return 0;
}
