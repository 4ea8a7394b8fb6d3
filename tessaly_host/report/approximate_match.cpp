// Myers' bit-parallel edit distance: the table of edits between the pattern
// (rows) and the text (columns) kept one column at a time as two words, the
// rows where an entry is one more than the entry above and where it is one
// less; one text byte moves the column on in a few word operations.
#include "tessaly_host/report/approximate_match.h"

#include <algorithm>
#include <cstdint>

namespace hostcli {

namespace {

using Word = uint64_t;

// One column of the table: bit i of `up` (of `down`) is set where row i+1's
// entry is one more (one less) than row i's. `last` is the last row's entry:
// the edits from the whole pattern to the text up to this column.
struct Column {
  Word up = ~Word{0};
  Word down = 0;
  size_t last = 0;
};

// For each byte value, the pattern's rows that hold it.
struct RowsOfByte {
  Word rows[256] = {};
};

RowsOfByte RowsOf(std::string_view pattern, bool reversed) {
  RowsOfByte of;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = reversed ? pattern[pattern.size() - 1 - i] : pattern[i];
    of.rows[static_cast<unsigned char>(c)] |= Word{1} << i;
  }
  return of;
}

// Moves `column` on by one text byte that the pattern holds at rows `equal`.
// Unanchored, the top row stays 0 (a window may begin at any byte);
// anchored, it counts the bytes (the window begins at the first column).
void Step(Word equal, Word last_row, bool anchored, Column* column) {
  const Word up = column->up;
  const Word down = column->down;
  const Word vertical = equal | down;
  const Word horizontal = (((equal & up) + up) ^ up) | equal;
  Word right_up = down | ~(horizontal | up);
  Word right_down = up & horizontal;
  if (right_up & last_row) {
    ++column->last;
  } else if (right_down & last_row) {
    --column->last;
  }
  right_up = (right_up << 1) | (anchored ? 1 : 0);
  right_down <<= 1;
  column->up = right_down | ~(vertical | right_up);
  column->down = right_up & vertical;
}

}  // namespace

ApproximateMatch FindApproximate(std::string_view text, std::string_view pattern,
                                 size_t most_edits) {
  pattern = pattern.substr(0, kMostMatchedPatternBytes);
  ApproximateMatch match;
  if (pattern.empty()) return match;
  most_edits = std::min(most_edits, pattern.size() - 1);
  const Word last_row = Word{1} << (pattern.size() - 1);

  // The end: the first column whose last entry is least.
  const RowsOfByte forward = RowsOf(pattern, false);
  Column column;
  column.last = pattern.size();
  for (size_t at = 0; at < text.size(); ++at) {
    Step(forward.rows[static_cast<unsigned char>(text[at])], last_row, false, &column);
    if (column.last <= most_edits && (!match.found || column.last < match.edits)) {
      match = {true, 0, at + 1, column.last};
      if (match.edits == 0) break;
    }
  }
  if (!match.found) return match;

  // The start: the reversed pattern against the text read backwards from the
  // end, anchored there. A window of as few edits cannot be fewer, and none
  // is longer than the pattern and its edits; the longest is the first.
  const RowsOfByte backward = RowsOf(pattern, true);
  Column back;
  back.last = pattern.size();
  const size_t longest = std::min(match.end, pattern.size() + match.edits);
  for (size_t length = 1; length <= longest; ++length) {
    Step(backward.rows[static_cast<unsigned char>(text[match.end - length])], last_row, true,
         &back);
    if (back.last == match.edits) match.start = match.end - length;
  }
  return match;
}

}  // namespace hostcli
