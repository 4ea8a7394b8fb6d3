// Whole requests: PlgGetDirectLink through the real plug-in module, the
// reference host and the add-on stand-ins, on a details page and a
// confirmation page of the same size, beside one memchr pass over both pages.
// Each request's peak heap is taken from this program's operator new, which
// the module's allocations reach too, as a multiple of the page size, and its
// page faults from the process's count of them.
//
// With --instructions SIZE..., it runs instead one request per size under
// callgrind (scripts/bench.sh --instructions): one outside the count, so that
// the module's first calls bind their symbols and the allocator settles, then
// one counted, dumped as "request/SIZE".
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "bench/pages.h"
#include "platform/host_platform.h"
#include "reference_host/reference_host.h"
#include "text/text.h"

// ---- Heap accounting: every operator new and delete of the process ----

namespace {

size_t g_heap_in_use = 0;
size_t g_heap_peak = 0;

void* Allocate(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  g_heap_in_use += malloc_usable_size(block);
  if (g_heap_in_use > g_heap_peak) g_heap_peak = g_heap_in_use;
  return block;
}

void Release(void* block) {
  if (block == nullptr) return;
  g_heap_in_use -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) {
    g_heap_in_use += malloc_usable_size(block);
    if (g_heap_in_use > g_heap_peak) g_heap_peak = g_heap_in_use;
  }
  return block;
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

namespace {

constexpr char kDetailsLink[] = "https://www.tessaly.com/en-us/download/details.aspx?id=1001";
constexpr char kConfirmationLink[] =
    "https://www.tessaly.com/en-us/download/confirmation.aspx?id=1001";
constexpr char kExpectedResult[] =
    "https://download.tessaly.com/download/7/3/A/73A1001E-ENU/setup%20file.exe|0";

refhost::PluginModule g_module;
std::string g_work_dir;

bool LoadModule() {
  const std::string bin = text::PathPart(platform::ProgramFilePath());
  std::string error;
  if (!refhost::LoadPluginModule(bin + "tessaly_com.so", &g_module, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  g_work_dir = (std::filesystem::temp_directory_path() / "tessaly-request-bench").string() + "/";
  std::filesystem::create_directories(g_work_dir);
  refhost::ResetHost();
  refhost::Host().plg_name = "tessaly_com";
  refhost::InitPlugin(g_module, 0, g_work_dir);
  return true;
}

// Both pages of one size, made once: the repetitions of every size take turns.
void ServePages(size_t size) {
  static std::map<size_t, std::pair<std::string, std::string>> made;
  auto& pages = made[size];
  if (pages.first.empty()) pages = {bench::DetailsPage(size), bench::ConfirmationPage(size)};
  refhost::HostData& host = refhost::Host();
  host.pages.clear();
  host.pages[kDetailsLink] = {pages.first, kDetailsLink, ""};
  host.pages[kConfirmationLink] = {pages.second, kConfirmationLink, ""};
}

// What the host kept of the previous request; it would grow without bound.
void ForgetRecords() {
  refhost::HostData& host = refhost::Host();
  host.log.clear();
  host.results.clear();
  host.fetched.clear();
  host.calls.clear();
  host.option_reads.clear();
}

// True when the request just made ended with the one result line expected.
bool EndedAsExpected() {
  const refhost::HostData& host = refhost::Host();
  return host.results.size() == 1 && host.results[0] == kExpectedResult;
}

// Page faults of the process so far, minor and major.
int64_t PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_minflt) + static_cast<int64_t>(usage.ru_majflt);
}

void Request(benchmark::State& state, size_t size) {
  ServePages(size);
  const size_t both = 2 * size;

  // One request outside the timing: its result, and its peak heap.
  ForgetRecords();
  const size_t before = g_heap_in_use;
  g_heap_peak = g_heap_in_use;
  g_module.get_direct_link(kDetailsLink);
  const size_t peak = g_heap_peak - before;
  if (!EndedAsExpected()) {
    state.SkipWithError("the request did not end with the expected result line");
    return;
  }
  const int64_t faults_before = PageFaults();
  for (auto _ : state) {
    ForgetRecords();
    benchmark::DoNotOptimize(g_module.get_direct_link(kDetailsLink));
  }
  const int64_t faults = PageFaults() - faults_before;
  state.counters["peak_heap_per_page"] = static_cast<double>(peak) / static_cast<double>(size);
  state.counters["faults_per_request"] =
      static_cast<double>(faults) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * both));
}

// The same request in a host that keeps its own copies of both add-on
// libraries loaded, as hosts of the family do: the request's loads and
// releases then only count references, and what is left is the work on the
// pages.
void RequestWithResidentAddons(benchmark::State& state, size_t size) {
  const std::string bin = text::PathPart(platform::ProgramFilePath());
  platform::LibraryHandle addon = platform::LoadLibraryFile((bin + "orveladdon.dll").c_str());
  platform::LibraryHandle list = platform::LoadLibraryFile((bin + "tarnwell.dll").c_str());
  Request(state, size);
  platform::ReleaseLibrary(list);
  platform::ReleaseLibrary(addon);
}

// One memchr pass over both pages, for a byte that neither holds.
void MemchrBothPages(benchmark::State& state, size_t size) {
  ServePages(size);
  const refhost::HostData& host = refhost::Host();
  const std::string& details = host.pages.at(kDetailsLink).text;
  const std::string& confirmation = host.pages.at(kConfirmationLink).text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(details.data(), '\x01', details.size()));
    benchmark::DoNotOptimize(std::memchr(confirmation.data(), '\x01', confirmation.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * size));
}

// One counted request per size, for callgrind; false when a request did not
// end as expected.
bool CountInstructions(int count, char** sizes) {
  for (int i = 0; i < count; ++i) {
    const size_t size = std::strtoull(sizes[i], nullptr, 10);
    ServePages(size);
    ForgetRecords();
    g_module.get_direct_link(kDetailsLink);
    ForgetRecords();
    CALLGRIND_TOGGLE_COLLECT;
    g_module.get_direct_link(kDetailsLink);
    CALLGRIND_TOGGLE_COLLECT;
    const std::string name = "request/" + std::to_string(size);
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    if (!EndedAsExpected()) {
      std::fprintf(stderr, "the request on %zu-byte pages did not end as expected\n", size);
      return false;
    }
  }
  return true;
}

void RunBenchmarks(int argc, char** argv) {
  for (size_t size :
       {size_t{4} << 10, size_t{64} << 10, size_t{1} << 20, size_t{16} << 20, size_t{64} << 20}) {
    const std::string name = "request/" + std::to_string(size);
    benchmark::RegisterBenchmark((name + "/ours").c_str(), Request, size);
    benchmark::RegisterBenchmark((name + "/ours-resident").c_str(), RequestWithResidentAddons,
                                 size);
    benchmark::RegisterBenchmark((name + "/ref").c_str(), MemchrBothPages, size);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
  if (!LoadModule()) return 1;
  bool ended_as_expected = true;
  if (argc > 1 && std::strcmp(argv[1], "--instructions") == 0) {
    ended_as_expected = CountInstructions(argc - 2, argv + 2);
  } else {
    RunBenchmarks(argc, argv);
  }
  if (g_module.destroy != nullptr) g_module.destroy();
  refhost::UnloadPluginModule(&g_module);
  std::filesystem::remove_all(g_work_dir);
  return ended_as_expected ? 0 : 1;
}
