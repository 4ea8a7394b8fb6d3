// FindText beside std::string_view::find in the 32-bit Windows build, run
// under Wine by scripts/bench.sh. Google Benchmark is not built for that
// target, so this program times by itself: repetitions interleaved (each
// repetition measures every shape and both searches, their order alternating),
// the median of each printed as "<name> <nanoseconds per call>".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/pages.h"
#include "text/text.h"

namespace {

constexpr size_t kPageSize = size_t{1} << 20;
constexpr int kRepetitions = 9;

struct Shape {
  std::string name;
  std::string text;
  std::string needle;
};

// A sink the optimiser cannot see through.
volatile int64_t g_sink = 0;

int64_t OursOnce(const Shape& shape) { return text::FindText(shape.text, shape.needle); }

int64_t ReferenceOnce(const Shape& shape) {
  const size_t at = std::string_view(shape.text).find(shape.needle);
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

template <typename Search>
double NanosecondsPerCall(const Shape& shape, Search search, int calls) {
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) g_sink = g_sink + search(shape);
  const auto took = std::chrono::steady_clock::now() - began;
  return std::chrono::duration<double, std::nano>(took).count() / calls;
}

// Enough calls for about 50 ms with the slower of the two searches.
int CallsFor(const Shape& shape) {
  const double slower =
      std::max(NanosecondsPerCall(shape, OursOnce, 1), NanosecondsPerCall(shape, ReferenceOnce, 1));
  return std::max(1, static_cast<int>(50e6 / std::max(slower, 1.0)));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::vector<Shape> shapes;
  for (size_t length : {4, 12, 15, 24, 48}) {
    const std::string needle(bench::kInfoStartMarker.substr(0, length));
    shapes.push_back(
        {"lt" + std::to_string(length), bench::FillerHtml(kPageSize) + needle, needle});
  }
  std::vector<int> calls;
  std::vector<std::vector<double>> ours(shapes.size()), reference(shapes.size());
  for (const Shape& shape : shapes) {
    if (OursOnce(shape) != ReferenceOnce(shape)) {
      std::fprintf(stderr, "%s: the two searches disagree\n", shape.name.c_str());
      return 1;
    }
    calls.push_back(CallsFor(shape));
  }
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    for (size_t i = 0; i < shapes.size(); ++i) {
      if (repetition % 2 == 0) {
        ours[i].push_back(NanosecondsPerCall(shapes[i], OursOnce, calls[i]));
        reference[i].push_back(NanosecondsPerCall(shapes[i], ReferenceOnce, calls[i]));
      } else {
        reference[i].push_back(NanosecondsPerCall(shapes[i], ReferenceOnce, calls[i]));
        ours[i].push_back(NanosecondsPerCall(shapes[i], OursOnce, calls[i]));
      }
    }
  }
  for (size_t i = 0; i < shapes.size(); ++i) {
    std::printf("wine/find/%s/ours %.1f\n", shapes[i].name.c_str(), Median(ours[i]));
    std::printf("wine/find/%s/ref %.1f\n", shapes[i].name.c_str(), Median(reference[i]));
  }
  return 0;
}
