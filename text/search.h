// Internal to text/: the substring search behind FindText, CountText and the
// replaces (text/search.cpp). Nothing outside text/ includes this header;
// text/text.h is the interface for everyone else.
#ifndef TESSALY_TEXT_SEARCH_H
#define TESSALY_TEXT_SEARCH_H

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "text/text.h"

namespace text {
namespace internal {

inline constexpr size_t kNotFound = std::numeric_limits<size_t>::max();

// How a search filters its candidates. A search starts with the rarest byte
// alone; when the steps with candidates run dense it moves on to the next
// stage, and when the whole-needle compares run dense, to Two-Way, each time
// for the rest of the primitive's call.
enum class SearchStage {
  kOneByte,     // per step, the rarest byte at 64 positions
  kTwoBytes,    // per step, both filter bytes at 64 positions
  kThreeBytes,  // per step, both filter bytes and the check byte at 64 positions
  kTwoWay       // Two-Way, byte by byte: linear whatever the text
};

// A needle prepared once per primitive call. In the ignore-case mode `needle`
// is the folded copy held in `folded`. The Two-Way plan is made when first
// needed.
struct Searcher {
  std::string_view needle;
  std::string folded;
  bool ignore_case = false;
  // Offsets of the filter bytes: the rarest byte, which the first stage
  // looks for alone, and the rarest byte unlike it (the last byte for a
  // needle of one repeated byte).
  size_t first = 0;
  size_t second = 0;
  // A third byte: the last (or else the first) byte, which often tells
  // apart texts that share the rare ones.
  size_t check = 0;
  SearchStage stage = SearchStage::kOneByte;  // only ever moves on, within one call
  size_t hit_steps = 0;                       // steps of the current stage that held candidates
  size_t stage_scanned = 0;                   // positions the current stage went through
  bool planned = false;
  size_t critical = 0;  // Two-Way: the critical factorization's split
  size_t period = 0;
  bool periodic = false;
};

// Prepares *searcher, freshly made, for `needle`, which must be non-empty and
// outlive it. The searcher is not copied afterwards: in the ignore-case mode
// its needle points into its own `folded`.
void PrepareSearcher(std::string_view needle, CaseMode mode, Searcher* searcher);

// 0-based offset of the first match at or after `from`, or kNotFound. No
// position before `from` is reported, whatever its bytes: the in-place
// replace rewrites them while it searches. One searcher serves every search
// of one primitive call, so that its stage carries over from one to the next.
size_t FindFrom(Searcher* searcher, std::string_view haystack, size_t from);

// Copies `source` into `destination`, which holds source.size() bytes and
// does not overlap it, and returns FindFrom(searcher, source, 0), in one pass:
// each block of the source is compared with the needle's rarest byte as it is
// copied, and only its candidates are compared whole. Where they run dense the
// rest is copied and the staged search takes over, which keeps it linear. An
// ignore-case searcher copies first and searches after.
size_t CopyFinding(Searcher* searcher, std::string_view source, char* destination);

}  // namespace internal
}  // namespace text

#endif  // TESSALY_TEXT_SEARCH_H
