// The approximate matcher of diagnose's near-misses against the plain table
// of edits (tests/naive_edits.h), and the windows a maintainer expects on
// edited markers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "tessaly_host/report/approximate_match.h"
#include "tests/naive_edits.h"

namespace {

using hostcli::ApproximateMatch;
using hostcli::FindApproximate;
using hostcli::kMostMatchedPatternBytes;
using naive::NearestWindow;

std::string Shown(const ApproximateMatch& match) {
  if (!match.found) return "nothing";
  return "[" + std::to_string(match.start) + ", " + std::to_string(match.end) + ") with " +
         std::to_string(match.edits) + " edits";
}

void ExpectSame(const ApproximateMatch& got, const ApproximateMatch& want) {
  EXPECT_EQ(Shown(got), Shown(want));
}

// A marker of 58 bytes and 6 more: 64, and a 65th behind them.
const std::string kLong64 = "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">012345";
const std::string kLong65 = kLong64 + "!";

TEST(ApproximateMatchTest, FindsTheWindowOfFewestEditsFirstEndingAndFirstStarting) {
  ASSERT_EQ(kLong64.size(), 64u);
  std::string long_edited = kLong64;
  long_edited[40] = '#';
  const struct {
    std::string what;
    std::string text;
    std::string pattern;
    size_t most_edits;
    bool found;
    size_t start;
    size_t end;
    size_t edits;
  } cases[] = {
      {"an empty text", "", "abc", 2, false, 0, 0, 0},
      {"an empty pattern", "abc", "", 2, false, 0, 0, 0},
      {"the pattern whole", "xxabcxx", "abc", 1, true, 2, 5, 0},
      {"bound 0 finds only the pattern whole", "abcabd", "abd", 0, true, 3, 6, 0},
      {"bound 0 and an edit", "abcabx", "abd", 0, false, 0, 0, 0},
      // The marker of the confirmation page's address with its name changed.
      {"url made href", "{\"downloadFile\":{href:\"https://", ":{url:\"", 3, true, 15, 23, 3},
      {"url made href, bound 2", "{\"downloadFile\":{href:\"https://", ":{url:\"", 2, false, 0, 0,
       0},
      {"a letter dropped", "<span class=\"file-nme-view1\">", "file-name-view1", 5, true, 13, 27,
       1},
      {"a letter doubled", "<span class=\"file-namme-view1\">", "file-name-view1", 5, true, 13, 29,
       1},
      {"two letters swapped", "<span class=\"file-anme-view1\">", "file-name-view1", 5, true, 13,
       28, 2},
      // A last byte changed: the window without it ends first, one deletion.
      {"the last byte changed", "xxabdxx", "abc", 1, true, 2, 4, 1},
      // Of the windows ending at the same byte, the one that shows the
      // changed first byte rather than the one without it.
      {"the first byte changed", "xbc", "abc", 1, true, 0, 3, 1},
      {"two windows alike: the first", "abXabY", "abc", 1, true, 0, 2, 1},
      {"the pattern longer than the text", "ab", "abcd", 2, true, 0, 2, 2},
      {"longer than the text, beyond the bound", "ab", "abcd", 1, false, 0, 0, 0},
      // A bound of the pattern's length would match anything with nothing.
      {"the bound kept below the pattern's length", "zb", "ab", 5, true, 0, 2, 1},
      {"nothing within the bound kept below it", "zz", "ab", 5, false, 0, 0, 0},
      {"bytes from 0x80 up", "ab\xE4\xF6\xFC\xFF", "\xE4\xF7\xFC", 1, true, 2, 5, 1},
      {"a 64-byte pattern with a byte changed", "<p>" + long_edited + "</p>", kLong64, 21, true, 3,
       67, 1},
      {"a 65-byte pattern by its first 64", "<p>" + kLong64 + "?</p>", kLong65, 0, true, 3, 67, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ApproximateMatch got = FindApproximate(c.text, c.pattern, c.most_edits);
    ExpectSame(got, ApproximateMatch{c.found, c.start, c.end, c.edits});
    ExpectSame(got, NearestWindow(c.text, c.pattern, c.most_edits));
    if (got.found) {
      EXPECT_EQ(
          naive::EditDistance(std::string_view(c.pattern).substr(0, kMostMatchedPatternBytes),
                              std::string_view(c.text).substr(got.start, got.end - got.start)),
          got.edits);
    }
  }
}

TEST(ApproximateMatchTest, AgreesWithTheWholeTableOnRandomTexts) {
  std::mt19937 random(20261226);
  const auto below = [&random](size_t bound) {
    return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, bound - 1)(random));
  };
  // Few letters make many near windows and many ties; long patterns go past
  // the word's 64 bits.
  const struct {
    size_t letters;
    size_t longest_pattern;
    size_t longest_text;
    size_t rounds;
  } shapes[] = {
      {2, 8, 30, 4000}, {3, 12, 40, 4000}, {26, 10, 40, 2000}, {2, 70, 110, 300}, {4, 66, 90, 300}};
  for (const auto& shape : shapes) {
    for (size_t round = 0; round < shape.rounds; ++round) {
      const auto word = [&](size_t longest) {
        std::string out(below(longest + 1), 'a');
        for (char& c : out) c = static_cast<char>('a' + below(shape.letters));
        return out;
      };
      std::string pattern = word(shape.longest_pattern);
      std::string text = word(shape.longest_text);
      // Often the pattern itself edited somewhere in the text.
      if (!pattern.empty() && below(2) == 0) {
        std::string edited = pattern;
        for (size_t edit = below(4); edit > 0 && !edited.empty(); --edit) {
          const size_t at = below(edited.size());
          switch (below(3)) {
            case 0:
              edited.erase(at, 1);
              break;
            case 1:
              edited.insert(at, 1, static_cast<char>('a' + below(shape.letters)));
              break;
            default:
              edited[at] = static_cast<char>('a' + below(shape.letters));
          }
        }
        text.insert(below(text.size() + 1), edited);
      }
      const size_t most_edits = below(pattern.size() + 2);
      SCOPED_TRACE("text \"" + text + "\", pattern \"" + pattern + "\", most edits " +
                   std::to_string(most_edits));
      ExpectSame(FindApproximate(text, pattern, most_edits),
                 NearestWindow(text, pattern, most_edits));
      if (HasFailure()) return;
    }
  }
}

}  // namespace
