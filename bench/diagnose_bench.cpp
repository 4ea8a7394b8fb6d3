// diagnose's scan of one page for a marker that is missing, where every step
// runs over the whole page: the marker's searches, its longest beginning, the
// window of fewest edits to it and, for a marker that begins with a tag, the
// page's tags of that name. ScanMarker on confirmation pages of 1 MiB to
// 64 MiB whose address marker (`:{url:"` made `:{href:"`) or file list
// marker (a letter dropped) was edited, beside one memchr pass over the page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "bench/pages.h"
#include "resolve/site_markers.h"
#include "tessaly_host/report/diagnose_scan.h"

namespace {

using resolve::MarkerId;

// One edit of the page and the near-miss it leaves.
struct Edit {
  std::string name;
  MarkerId marker;
  std::string find;
  std::string replace;
  size_t edits;  // of the window the scan must find
};

const Edit kEdits[] = {
    {"address", MarkerId::kAddressStart, ":{url:\"", ":{href:\"", 3},
    {"file-item", MarkerId::kFileItem, "<td class=\"file-name\"", "<td class=\"filename\"", 1},
};

// The confirmation page of `size` bytes with `edit` made, once for each.
const std::string& EditedPage(size_t size, const Edit& edit) {
  static std::map<std::pair<size_t, std::string>, std::string> made;
  std::string& page = made[{size, edit.name}];
  if (page.empty()) {
    page = bench::ConfirmationPage(size);
    page.replace(page.find(edit.find), edit.find.size(), edit.replace);
  }
  return page;
}

void Scan(benchmark::State& state, size_t size, const Edit& edit) {
  const std::string& page = EditedPage(size, edit);
  const resolve::SiteMarker& marker = resolve::MarkerOf(edit.marker);
  for (auto _ : state) {
    const hostcli::MarkerScan scan = hostcli::ScanMarker(page, marker);
    if (scan.count != 0 || !scan.has_near_miss || scan.near_miss.edits != edit.edits ||
        scan.near_miss.window != edit.replace) {
      state.SkipWithError("the scan did not find the edited marker's window");
      break;
    }
    benchmark::DoNotOptimize(scan.near_miss.at);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

// One memchr pass over the page, for a byte that it does not hold.
void MemchrPage(benchmark::State& state, size_t size) {
  const std::string& page = EditedPage(size, kEdits[0]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(page.data(), '\x01', page.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

}  // namespace

int main(int argc, char** argv) {
  for (size_t size : {size_t{1} << 20, size_t{16} << 20, size_t{64} << 20}) {
    const std::string name = "diagnose/" + std::to_string(size);
    for (const Edit& edit : kEdits) {
      benchmark::RegisterBenchmark((name + "/" + edit.name).c_str(), Scan, size, edit);
    }
    benchmark::RegisterBenchmark((name + "/ref").c_str(), MemchrPage, size);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
