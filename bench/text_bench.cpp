// The text primitives beside the references they are measured against, each
// pair on the same input in the same run: glibc memmem, absl::StrReplaceAll
// (after absl::AsciiStrToLower for the fold-then-replace way), and
// curl_easy_escape. scripts/bench.sh runs it with interleaved repetitions and
// prints the ratios.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_replace.h"
#include "bench/pages.h"
#include "text/text.h"

namespace {

constexpr size_t kPageSize = size_t{1} << 20;

// 0-based offset of the first match through glibc, or -1.
int64_t MemmemFind(std::string_view text, std::string_view find) {
  // Offsets here start at 0 while FindText's start at 1; the benchmarks only consume the values
  // and never compare them.
  const void* hit = memmem(text.data(), text.size(), find.data(), find.size());
  return hit == nullptr ? -1 : static_cast<const char*>(hit) - text.data();
}

int64_t MemmemCount(std::string_view text, std::string_view find) {
  int64_t count = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  // The search resumes behind the whole hit, so hits do not overlap: "aa" in "aaaa" counts 2.
  // `find` must not be empty, since an empty needle matches without moving `at` and the loop would
  // not end.
  while (const void* hit = memmem(at, static_cast<size_t>(end - at), find.data(), find.size())) {
    ++count;
    at = static_cast<const char*>(hit) + find.size();
  }
  return count;
}

void SetBytes(benchmark::State& state, size_t bytes) {
  // Called after the timed loop, when iterations() gives the number of passes made; the library
  // turns the total into a rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// One search shape: a text and a needle that it holds once, at its end.
struct FindShape {
  std::string name;
  std::string text;
  std::string needle;
};

std::vector<FindShape> FindShapes() {
  std::vector<FindShape> shapes;
  // The shortest needle is "<ul ". All five share their first byte with the filler's tags, so a
  // search meets many false starts, yet none matches before the end and the whole text is read.
  for (size_t length : {4, 12, 15, 24, 48}) {
    const std::string needle(bench::kInfoStartMarker.substr(0, length));
    shapes.push_back(
        {"lt" + std::to_string(length), bench::FillerHtml(kPageSize) + needle, needle});
  }
  const std::string rare(bench::kRareLedNeedle);
  // The opposite case: "%" does not occur in the filler, so a search for the first byte alone
  // meets no false start.
  shapes.push_back({"rare24", bench::FillerHtml(kPageSize) + rare, rare});
  // Fourteen "a" and a "b" against a text of "a" with one final "b": at nearly every position 14
  // bytes agree before the last one fails, which is costly for a search that compares from the
  // left. The only match starts 14 bytes before that final "b".
  const std::string periodic = std::string(14, 'a') + "b";
  shapes.push_back({"aab15", std::string(kPageSize, 'a') + "b", periodic});
  return shapes;
}

void RegisterFinds() {
  for (const FindShape& shape : FindShapes()) {
    // The lambdas capture the shape by value because they run from main, long after this function
    // and its vector are gone.
    benchmark::RegisterBenchmark(
        ("find/" + shape.name + "/ours").c_str(), [shape](benchmark::State& state) {
          for (auto _ : state) {
            benchmark::DoNotOptimize(text::FindText(shape.text, shape.needle));
          }
          SetBytes(state, shape.text.size());
        });
    benchmark::RegisterBenchmark(("find/" + shape.name + "/ref").c_str(),
                                 [shape](benchmark::State& state) {
                                   for (auto _ : state) {
                                     benchmark::DoNotOptimize(MemmemFind(shape.text, shape.needle));
                                   }
                                   SetBytes(state, shape.text.size());
                                 });
  }
}

void RegisterCounts() {
  // 1,024 hits of each marker: one every KiB.
  const std::string page = bench::FillerWithEvery(
      kPageSize, std::string(bench::kFileMarker) + " " + std::string(bench::kItemMarker), 1024);
  // Both markers are counted on the same page, where each insert holds one of each and neither
  // marker contains the other. The names come from the lengths, count/m15 and count/m21, so a
  // further marker needs a length of its own.
  for (std::string_view marker : {bench::kFileMarker, bench::kItemMarker}) {
    const std::string name = "count/m" + std::to_string(marker.size());
    const std::string needle(marker);
    benchmark::RegisterBenchmark((name + "/ours").c_str(), [page, needle](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(text::CountText(page, needle));
      SetBytes(state, page.size());
    });
    benchmark::RegisterBenchmark((name + "/ref").c_str(), [page, needle](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(MemmemCount(page, needle));
      SetBytes(state, page.size());
    });
  }
}

void RegisterReplaces() {
  const std::string page = bench::DetailsPage(kPageSize);
  const std::string find(bench::kSelectedAttribute);
  // Builds one benchmark per mode. The inner lambda takes its own copies of the page and the
  // needle, as it outlives both this lambda and the function.
  auto ours = [page, find](text::CaseMode mode) {
    return [page, find, mode](benchmark::State& state) {
      // Replacing with nothing deletes about 512 hits: one in the language list and one per 2 KiB
      // of filler. The page itself stays unchanged, so each pass does the same work.
      for (auto _ : state) benchmark::DoNotOptimize(text::ReplaceText(page, find, "", mode));
      SetBytes(state, page.size());
    };
  };
  benchmark::RegisterBenchmark("replace/exact/ours", ours(text::CaseMode::kExact));
  benchmark::RegisterBenchmark("replace/ignore/ours", ours(text::CaseMode::kIgnoreAscii));
  // The reference of both modes: the exact replace, the stricter of the two.
  benchmark::RegisterBenchmark("replace/exact/ref", [page, find](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(absl::StrReplaceAll(page, {{find, ""}}));
    SetBytes(state, page.size());
  });
  // The fold-then-replace way, for comparison: a folded copy, then the replace.
  benchmark::RegisterBenchmark("replace/ignore/lower_ref", [page, find](benchmark::State& state) {
    for (auto _ : state) {
      // The folding is inside the loop and so part of the time. It finds the hits because the
      // needle has no capitals; one with capitals would match nothing in the folded page.
      benchmark::DoNotOptimize(absl::StrReplaceAll(absl::AsciiStrToLower(page), {{find, ""}}));
    }
    SetBytes(state, page.size());
  });
}

void RegisterUrlEncodes() {
  // The short input shows the cost per call, the long one the cost per byte.
  for (size_t size : {size_t{200}, kPageSize}) {
    const std::string name = "urlencode/" + std::to_string(size);
    const std::string bytes = bench::MixedAddressBytes(size);
    benchmark::RegisterBenchmark((name + "/ours").c_str(), [bytes](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(text::UrlEncode(bytes));
      SetBytes(state, bytes.size());
    });
    benchmark::RegisterBenchmark((name + "/ref").c_str(), [bytes](benchmark::State& state) {
      // The handle is made once, outside the timed loop, so that only the escaping is measured.
      CURL* curl = curl_easy_init();
      for (auto _ : state) {
        // curl takes the length as an int, which 1 MiB fits easily; a length of 0 would make it
        // measure the string itself.
        char* escaped = curl_easy_escape(curl, bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(escaped);
        // curl allocates each result, so it is freed in the same pass; allocation and release
        // count towards the reference's time.
        curl_free(escaped);
      }
      curl_easy_cleanup(curl);
      SetBytes(state, bytes.size());
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  // curl's global setup has to come before the first handle, and its cleanup after the last, so
  // the two enclose the whole run.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  RegisterFinds();
  RegisterCounts();
  RegisterReplaces();
  RegisterUrlEncodes();
  benchmark::Initialize(&argc, argv);
  // The Register calls above only store functions under their names; the timing happens here, so a
  // benchmark registered later would not run.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
