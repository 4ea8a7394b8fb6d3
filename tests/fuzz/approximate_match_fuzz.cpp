// Fuzzes diagnose's approximate matcher against the plain table of edits
// (tests/naive_edits.h): the input is a control byte, the most edits, then a
// pattern and a text cut at a NUL. The same window must come, and the window
// must lie in the text, within the bound, that many edits from the pattern
// as far as it is matched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tessaly_host/report/approximate_match.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/naive_edits.h"

namespace {

using fuzz::Expect;

std::string Shown(const hostcli::ApproximateMatch& match) {
  if (!match.found) return "nothing";
  return "[" + std::to_string(match.start) + ", " + std::to_string(match.end) + ") with " +
         std::to_string(match.edits) + " edits";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  const size_t most_edits = input.Byte() % (hostcli::kMostMatchedPatternBytes + 2);
  const std::vector<std::string> pieces = input.Pieces(2);
  const std::string_view pattern = pieces[0];
  // The text is what follows the pattern's NUL, NULs and all.
  std::string text;
  for (size_t i = 1; i < pieces.size(); ++i)
    text += (i > 1 ? std::string(1, '\0') : "") + pieces[i];

  const hostcli::ApproximateMatch match = hostcli::FindApproximate(text, pattern, most_edits);
  const hostcli::ApproximateMatch want = naive::NearestWindow(text, pattern, most_edits);
  Expect(Shown(match) == Shown(want),
         "the window " + Shown(match) + ", the table's " + Shown(want));
  if (!match.found) return 0;
  Expect(match.start < match.end && match.end <= text.size(), "a window outside the text");
  Expect(match.edits <= most_edits, "more edits than the bound");
  const std::string_view matched = pattern.substr(0, hostcli::kMostMatchedPatternBytes);
  Expect(naive::EditDistance(matched, std::string_view(text).substr(
                                          match.start, match.end - match.start)) == match.edits,
         "the window is not that many edits from the pattern");
  return 0;
}
