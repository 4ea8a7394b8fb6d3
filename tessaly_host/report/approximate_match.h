// Approximate matching: the window of a text that comes nearest a pattern in
// edits (the Levenshtein distance: an inserted, deleted or substituted byte
// is one edit each), in one pass over the text with the pattern as the bits
// of one 64-bit word.
#ifndef TESSALY_TESSALY_HOST_REPORT_APPROXIMATE_MATCH_H
#define TESSALY_TESSALY_HOST_REPORT_APPROXIMATE_MATCH_H

#include <cstddef>
#include <string_view>

namespace hostcli {

// A pattern is matched by its first this many bytes: one bit each in a word.
inline constexpr size_t kMostMatchedPatternBytes = 64;

struct ApproximateMatch {
  bool found = false;
  size_t start = 0;  // the window's first byte in the text
  size_t end = 0;    // the offset behind its last byte
  size_t edits = 0;  // from the pattern to the window
};

// The window text[start, end) with the fewest edits from `pattern`, when
// that is at most `most_edits`. Of windows with as few, the one that ends
// first; of those ending there, the one that starts first.
//
// A pattern longer than kMostMatchedPatternBytes is matched by its first
// kMostMatchedPatternBytes bytes. The window is never empty: `most_edits` is
// taken as at most the matched pattern's length less one (the edits that
// would turn it into nothing), so an empty pattern or an empty text finds
// nothing. Time linear in the text, and the pattern's length for the start.
ApproximateMatch FindApproximate(std::string_view text, std::string_view pattern,
                                 size_t most_edits);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_REPORT_APPROXIMATE_MATCH_H
