// Plain reference of the approximate matcher, written from its contract with
// the whole table of edits: the oracle of its unit test and its fuzz target,
// and the edit count the diagnose tests check a window by.
#ifndef TESSALY_TESTS_NAIVE_EDITS_H
#define TESSALY_TESTS_NAIVE_EDITS_H

#include <algorithm>
#include <string_view>
#include <vector>

#include "tessaly_host/report/approximate_match.h"

namespace naive {

// The edits from `a` to `b`: bytes inserted, deleted or substituted, row by
// row of the table.
inline size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// hostcli::FindApproximate's contract the slow way: the table with a top row
// of zeros (a window may begin anywhere), one column per text byte, the
// first end of fewest edits; then of the windows ending there the first
// start with as few. A window longer than the pattern by more than d bytes
// needs more than d insertions, so the starts tried begin there.
inline hostcli::ApproximateMatch NearestWindow(std::string_view text, std::string_view pattern,
                                               size_t most_edits) {
  pattern = pattern.substr(0, hostcli::kMostMatchedPatternBytes);
  hostcli::ApproximateMatch match;
  if (pattern.empty()) return match;
  most_edits = std::min(most_edits, pattern.size() - 1);
  std::vector<size_t> column(pattern.size() + 1);
  for (size_t i = 0; i <= pattern.size(); ++i) column[i] = i;
  for (size_t j = 0; j < text.size(); ++j) {
    std::vector<size_t> next(pattern.size() + 1, 0);
    for (size_t i = 1; i <= pattern.size(); ++i) {
      next[i] = std::min(
          {column[i] + 1, next[i - 1] + 1, column[i - 1] + (pattern[i - 1] == text[j] ? 0 : 1)});
    }
    column = next;
    const size_t edits = column[pattern.size()];
    if (edits <= most_edits && (!match.found || edits < match.edits)) {
      match = {true, 0, j + 1, edits};
    }
  }
  if (!match.found) return match;
  const size_t longest = pattern.size() + match.edits;
  for (size_t start = match.end > longest ? match.end - longest : 0; start < match.end; ++start) {
    if (EditDistance(pattern, text.substr(start, match.end - start)) == match.edits) {
      match.start = start;
      break;
    }
  }
  return match;
}

}  // namespace naive

#endif  // TESSALY_TESTS_NAIVE_EDITS_H
