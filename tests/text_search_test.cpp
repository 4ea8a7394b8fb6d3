// The searches of the text primitives where their block-wise filter has its
// edges: needle lengths around the 16-byte block and the 64-position step,
// matches on either side of a block or step boundary and at the text's end,
// texts at every alignment, and candidates dense enough to move a search
// through all its stages to Two-Way. Also ReplaceTextInPlace against
// ReplaceText, and the searches that share one pass against the same
// searches one after the other. The plain loops of tests/naive_text.h are the
// reference.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/naive_text.h"
#include "text/text.h"

namespace text {
namespace {

bool IsUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

std::string FoldedAscii(std::string s) {
  for (char& c : s) {
    if (IsUpperAscii(c)) c = static_cast<char>(c + 0x20);
  }
  return s;
}

int64_t ReferenceFind(std::string_view text, std::string_view find, int64_t start) {
  return naive::NaiveFind(text, find, start);
}

int64_t ReferenceCount(std::string_view text, std::string_view find) {
  return naive::NaiveCount(text, find);
}

std::string ReferenceReplace(std::string_view text, std::string_view find,
                             std::string_view replacement, CaseMode mode) {
  return naive::NaiveReplace(text, find, replacement, mode == CaseMode::kIgnoreAscii);
}

// A-Z and a-z each to the other case; every other byte stays.
std::string OtherCaseAscii(std::string s) {
  for (char& c : s) {
    if (IsUpperAscii(c)) {
      c = static_cast<char>(c + 0x20);
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 0x20);
    }
  }
  return s;
}

// A needle of `length` bytes that the filler below never holds whole.
std::string Needle(size_t length) {
  std::string needle;
  for (size_t i = 0; needle.size() < length; ++i) {
    needle.push_back("<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">"[i % 59]);
  }
  needle.back() = '#';
  return needle;
}

// Bytes of HTML that share many of the needle's bytes, with partial matches.
std::string Filler(size_t length) {
  std::string filler;
  const std::string unit = "<ul class=\"html\" bi:x=\"A\"><li class=\"file-row\">Item</li>\n";
  while (filler.size() < length) filler += unit;
  filler.resize(length);
  return filler;
}

TEST(SearchEdgesTest, MatchesAroundBlockAndStepBoundariesAtEveryAlignment) {
  // Positions on either side of 16-byte blocks and 64-position steps.
  const size_t places[] = {0, 1, 15, 16, 17, 47, 48, 63, 64, 65, 79, 80, 127, 128, 150};
  for (size_t length : {1, 2, 3, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 100}) {
    const std::string needle = Needle(length);
    for (size_t place : places) {
      for (size_t tail : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{70}}) {
        const std::string body = Filler(place) + needle + Filler(tail);
        // The same text at every alignment of its first byte.
        for (size_t shift = 0; shift < 16; shift += 5) {
          const std::string buffer = std::string(shift, '\x01') + body;
          const std::string_view text = std::string_view(buffer).substr(shift);
          SCOPED_TRACE("needle " + std::to_string(length) + " at " + std::to_string(place) +
                       " tail " + std::to_string(tail) + " shift " + std::to_string(shift));
          for (int64_t start : {int64_t{1}, int64_t{2}, static_cast<int64_t>(place) + 1,
                                static_cast<int64_t>(place) + 2}) {
            EXPECT_EQ(FindText(text, needle, start), ReferenceFind(text, needle, start));
          }
          EXPECT_EQ(CountText(text, needle), ReferenceCount(text, needle));
          EXPECT_EQ(ReplaceText(text, FoldedAscii(needle), "", CaseMode::kIgnoreAscii),
                    ReferenceReplace(text, FoldedAscii(needle), "", CaseMode::kIgnoreAscii));
        }
      }
    }
  }
}

TEST(SearchEdgesTest, TextsShorterThanABlock) {
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t size = length; size <= length + 18; ++size) {
      const std::string needle = Needle(length);
      const std::string text = Filler(size - length) + needle;
      SCOPED_TRACE("needle " + std::to_string(length) + " text " + std::to_string(size));
      EXPECT_EQ(FindText(text, needle), static_cast<int64_t>(size - length) + 1);
      EXPECT_EQ(FindText(text.substr(0, size - 1), needle), 0);
      EXPECT_EQ(CountText(text, needle), 1);
    }
  }
}

// Candidates that pass the filter bytes but fail further on, at nearly every
// position: each stage gives way to the next and the search ends in Two-Way,
// for a needle without a period and for a periodic one.
TEST(SearchEdgesTest, DenseCandidatesStillFindEveryMatch) {
  struct Case {
    std::string text;
    std::string find;
  };
  std::string periodic_text;
  for (int i = 0; i < 300; ++i) periodic_text += "ababababacababababab";
  periodic_text += std::string(20, 'x');
  for (int i = 0; i < 20; ++i) periodic_text += "ab";
  std::string pairs_text;
  for (int i = 0; i < 3000; ++i) pairs_text += "QZ";
  const Case cases[] = {
      {pairs_text + "QeeeeeeZ" + pairs_text + "QeeeeeeZ", "QeeeeeeZ"},
      {pairs_text + "QeeeeeeZ" + pairs_text, "qEEEEEEz"},  // found by the ignore-case replace
      {periodic_text + periodic_text, "abababababababababab"},
      {std::string(5000, 'a') + "b" + std::string(5000, 'a'), std::string(40, 'a') + "b"},
      {std::string(5000, 'a') + "b", "a" + std::string(39, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.find);
    EXPECT_EQ(FindText(c.text, c.find), ReferenceFind(c.text, c.find, 1));
    EXPECT_EQ(FindText(c.text, c.find, 4000), ReferenceFind(c.text, c.find, 4000));
    EXPECT_EQ(CountText(c.text, c.find), ReferenceCount(c.text, c.find));
    for (CaseMode mode : {CaseMode::kExact, CaseMode::kIgnoreAscii}) {
      EXPECT_EQ(ReplaceText(c.text, c.find, "<>", mode),
                ReferenceReplace(c.text, c.find, "<>", mode));
    }
  }
}

// Needles that are periodic but for a byte or two, or periodic throughout,
// in texts of their own period with the needle, its near misses and its
// overlapping copies planted: every step holds candidates that fail late, so
// the searches reach Two-Way within a few hundred bytes, and there its
// critical factorization, its shifts and a periodic needle's memory of the
// prefix already matched decide every position.
TEST(SearchEdgesTest, NearPeriodicNeedlesInTwoWay) {
  std::mt19937 rng(2024);
  const auto flip = [](char c) { return c == 'a' ? 'b' : 'a'; };
  for (int round = 0; round < 1500; ++round) {
    std::string unit;
    for (size_t i = 0, n = 1 + rng() % 4; i < n; ++i) unit.push_back(rng() % 3 == 0 ? 'b' : 'a');
    const size_t length = 8 + rng() % 40;
    std::string needle;
    while (needle.size() < length) needle += unit;
    needle.resize(length);
    for (size_t i = 0, defects = rng() % 3; i < defects; ++i) {
      char& c = needle[rng() % length];
      c = flip(c);
    }
    std::string text;
    while (text.size() < 700) {
      switch (rng() % 5) {
        case 0:
        case 1:
          for (size_t i = 0, n = 1 + rng() % 30; i < n; ++i) text += unit;
          break;
        case 2:
          text += needle;
          break;
        case 3: {  // a near miss
          std::string miss = needle;
          char& c = miss[rng() % length];
          c = flip(c);
          text += miss;
          break;
        }
        default:  // a copy that overlaps the text before it
          text.resize(text.size() - std::min(text.size(), size_t{rng() % length}));
          text += needle;
          break;
      }
    }
    std::string mixed_case = text;
    for (char& c : mixed_case) {
      if (rng() % 4 == 0) c = static_cast<char>(c - 0x20);
    }
    SCOPED_TRACE("needle " + needle + " in " + text);
    for (int64_t start : {int64_t{1}, int64_t{2}, static_cast<int64_t>(rng() % text.size()) + 1}) {
      ASSERT_EQ(FindText(text, needle, start), ReferenceFind(text, needle, start));
    }
    ASSERT_EQ(CountText(text, needle), ReferenceCount(text, needle));
    ASSERT_EQ(ReplaceText(text, needle, "<>", CaseMode::kExact),
              ReferenceReplace(text, needle, "<>", CaseMode::kExact));
    ASSERT_EQ(ReplaceText(mixed_case, needle, "<>", CaseMode::kIgnoreAscii),
              ReferenceReplace(mixed_case, needle, "<>", CaseMode::kIgnoreAscii));
  }
}

// The ignore-case filter lifts bit 0x20 on letters only: the bytes next to
// A-Z and a-z, and the high letters that LowerText folds, match exactly.
TEST(SearchEdgesTest, IgnoreCaseFoldsAsciiLettersOnly) {
  const std::string unit =
      "@[`{\xC0\xE0"
      "Aa";
  std::string text;
  for (int i = 0; i < 40; ++i) text += unit + std::string(static_cast<size_t>(i % 7), 'z');
  for (const std::string find : {"@", "`", "[", "{", "\xC0", "\xE0", "A", "a", "a@", "{\xC0",
                                 "\xE0"
                                 "A",
                                 "z@[`{\xC0\xE0"
                                 "aA"}) {
    SCOPED_TRACE(find);
    EXPECT_EQ(ReplaceText(text, find, "-", CaseMode::kIgnoreAscii),
              ReferenceReplace(text, find, "-", CaseMode::kIgnoreAscii));
  }
  // Needles of sixteen bytes and more are compared a block at a time: the
  // letters at both ends of the alphabet fold there too, and their neighbours
  // do not.
  const std::string edges =
      "AZaz@[`{\xC0\xE0"
      "BYby";
  std::string blocks_text;
  for (int i = 0; i < 30; ++i) {
    blocks_text += i % 2 ? edges : OtherCaseAscii(edges);
    blocks_text += std::string(static_cast<size_t>(i % 5), 'q');
  }
  for (const std::string& find : {edges + edges, OtherCaseAscii(edges) + "qq" + edges,
                                  edges.substr(2) + OtherCaseAscii(edges) + "q"}) {
    SCOPED_TRACE(find);
    EXPECT_EQ(ReplaceText(blocks_text, find, "-", CaseMode::kIgnoreAscii),
              ReferenceReplace(blocks_text, find, "-", CaseMode::kIgnoreAscii));
  }
}

TEST(ReplaceTextInPlaceTest, Cases) {
  constexpr CaseMode kExact = CaseMode::kExact;
  constexpr CaseMode kIgnore = CaseMode::kIgnoreAscii;
  struct Case {
    std::string text;
    std::string find;
    std::string replacement;
    CaseMode mode;
    std::string expected;
  };
  const Case cases[] = {
      {"a selected=\"selected\">b", " selected=\"selected\"", "", kIgnore, "a>b"},
      {"x SELECTED=\"Selected\" y selected=\"selected\"", " selected=\"selected\"", "", kIgnore,
       "x y"},
      {"aaaa", "aa", "b", kExact, "bb"},     // shorter
      {"abab", "ab", "ba", kExact, "baba"},  // as long
      {"ab", "a", "aa", kExact, "aab"},      // longer: not searched again
      {"aXa", "a", "aaa", kExact, "aaaXaaa"},
      {"abc", "abc", "", kExact, ""},
      {"abc", "d", "", kExact, "abc"},
      {"abc", "", "x", kExact, "abc"},
      {"", "a", "x", kExact, ""},
      {"ABC", "b", "q", kIgnore, "AqC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " find " + c.find + " by " + c.replacement);
    std::string text = c.text;
    ReplaceTextInPlace(&text, c.find, c.replacement, c.mode);
    EXPECT_EQ(text, c.expected);
  }
  ReplaceTextInPlace(nullptr, "a", "b", kExact);  // ignored
}

TEST(ReplaceTextInPlaceTest, AgreesWithReplaceTextOnRandomTexts) {
  std::mt19937 rng(4711);
  const std::string alphabet = "abAB <\"=";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t size = rng() % 400;
    for (size_t i = 0; i < size; ++i) text.push_back(alphabet[rng() % (round % 2 ? 8 : 3)]);
    std::string find;
    if (!text.empty() && round % 3 != 0) {
      find = text.substr(rng() % text.size(), 1 + rng() % 40);
    } else {
      for (size_t i = 0, n = 1 + rng() % 20; i < n; ++i) find.push_back(alphabet[rng() % 3]);
    }
    const std::string replacement = std::string(rng() % (find.size() + 2), 'r');
    const CaseMode mode = round % 4 < 2 ? CaseMode::kExact : CaseMode::kIgnoreAscii;
    SCOPED_TRACE(text + " / " + find + " / " + replacement);
    std::string in_place = text;
    ReplaceTextInPlace(&in_place, find, replacement, mode);
    EXPECT_EQ(in_place, ReplaceText(text, find, replacement, mode));
    EXPECT_EQ(in_place, ReferenceReplace(text, find, replacement, mode));
  }
}

// The searches that share a pass take the text window by window; wherever
// the windows end, between 4 KiB and 128 KiB, matches cross every such
// boundary here, at each offset.
std::string TextWithFindsAcrossBoundaries(const std::vector<std::string>& finds, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::string filler = "ab<\" =Ax";
  std::string text;
  for (size_t i = 0; i < (size_t{3} << 17) + 77; ++i) text.push_back(filler[rng() % 8]);
  size_t k = 0;
  for (size_t boundary = size_t{1} << 12; boundary < text.size(); boundary += size_t{1} << 12) {
    const std::string& find = finds[k++ % finds.size()];
    const size_t back = 1 + rng() % find.size();
    if (boundary >= back && boundary - back + find.size() <= text.size()) {
      text.replace(boundary - back, find.size(), find);
    }
  }
  return text;
}

// CopyFindingText into a buffer of exactly the text's size (so that a write
// past it is seen under the sanitizers): the copy, and what it found.
struct CopyAndFind {
  std::string copy;
  int64_t found_at = 0;
};
CopyAndFind CopyFinding(const std::string& text, const std::string& find) {
  std::unique_ptr<char[]> destination(new char[text.size() + 1]);
  CopyAndFind result;
  result.found_at = CopyFindingText(text, destination.get(), find);
  result.copy.assign(destination.get(), text.size());
  return result;
}

TEST(SharedPassTest, CopyingAndFindingAgreeWithFindText) {
  const std::string entry = "file-name-view1";
  const std::string missing = "the page you requested cannot be found";
  struct Case {
    std::string text;
    std::string find;
  };
  const std::string planted = TextWithFindsAcrossBoundaries({entry, "xx" + entry}, 11);
  std::string found_late = planted;
  found_late.replace(found_late.size() - missing.size() - 3, missing.size(), missing);
  std::string found_last = planted;
  found_last.replace(found_last.size() - missing.size(), missing.size(), missing);
  // The rarest byte of `missing` ("q") all over, the text before it wrong:
  // the compares run dense, and the staged search takes over.
  std::string dense_rare;
  for (int i = 0; i < 20000; ++i) dense_rare += "requested q ";
  std::string dense_then_found = dense_rare + missing;
  std::vector<Case> cases = {
      {planted, entry},      {planted, missing},
      {found_late, missing}, {found_last, missing},
      {dense_rare, missing}, {dense_then_found, missing},
      {planted, "=Ax"},      {planted, ""},
      {"", missing},         {"aaaa", "aa"},
      {"xaa", "aaa"},        {"q", "q"},
      {missing, missing},    {missing.substr(1), missing},
  };
  // The needle across each 64-byte block boundary, at each offset, and its
  // rare byte near the start of the text, before the needle could begin.
  const std::string filler(200, 'e');
  for (size_t start = 40; start < 140; ++start) {
    std::string text = filler;
    text.replace(start, missing.size(), missing);
    cases.push_back({text, missing});
    cases.push_back({"q" + text.substr(0, start + missing.size() - 1), missing});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.find + " in " + std::to_string(c.text.size()));
    const CopyAndFind both = CopyFinding(c.text, c.find);
    EXPECT_EQ(both.copy, c.text);
    EXPECT_EQ(both.found_at, FindText(c.text, c.find));
    EXPECT_EQ(both.found_at, ReferenceFind(c.text, c.find, 1));
  }
}

// ShortenTextFindingText on a copy of `text`: the text it leaves, and what it
// answered.
struct Shortened {
  std::string text;
  bool found = false;
};
Shortened Shorten(const std::string& text, const std::string& find, const std::string& replacement,
                  CaseMode mode, const std::string& find_after) {
  std::string bytes = text;
  size_t size = bytes.size();
  Shortened result;
  result.found = ShortenTextFindingText(bytes.data(), &size, find, replacement, mode, find_after);
  result.text = bytes.substr(0, size);
  return result;
}

TEST(SharedPassTest, ReplacingAndFindingAgreeWithTheSeparateSearches) {
  constexpr CaseMode kExact = CaseMode::kExact;
  constexpr CaseMode kIgnore = CaseMode::kIgnoreAscii;
  const std::string removed = " selected=\"selected\"";
  const std::string marker = "<div class=\"language\">English</div>";
  // The marker whole, and broken by the attribute so that only the
  // replacement makes it whole.
  const std::string joined = "<div class=\"lang" + removed + "uage\">English</div>";
  const std::string joined_twice =
      "<div" + removed + " class=\"lang" + removed + "uage\">English</div>";
  std::string upper_removed = removed;
  std::transform(upper_removed.begin(), upper_removed.end(), upper_removed.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; });
  struct Case {
    std::string text;
    std::string find;
    std::string replacement;
    CaseMode mode;
    std::string find_after;
  };
  const std::string only_removed = TextWithFindsAcrossBoundaries({removed, upper_removed}, 5);
  const std::string with_joined = TextWithFindsAcrossBoundaries({removed, joined}, 6);
  const std::string with_joined_twice = TextWithFindsAcrossBoundaries({joined_twice, removed}, 7);
  std::string at_the_end = only_removed;
  at_the_end.replace(at_the_end.size() - joined.size(), joined.size(), joined);
  // The marker in the text, broken only by the replacement.
  const std::string broken = "<div class=\"language\">Eng" + removed + "lish</div>";
  std::string only_broken = only_removed;
  only_broken.replace(70000, broken.size(), broken);
  const Case cases[] = {
      {only_removed, removed, "", kIgnore, marker},
      {with_joined, removed, "", kIgnore, marker},
      {with_joined_twice, removed, "", kIgnore, marker},
      {at_the_end, removed, "", kIgnore, marker},
      {only_broken, removed, "", kIgnore, marker},
      {only_broken, removed, "", kExact, marker},
      {only_broken, removed, "", kIgnore, "Eng" + removed},
      {with_joined, removed, "<>", kExact, marker},      // shorter, not empty
      {with_joined, removed, removed, kIgnore, marker},  // as long
      {with_joined, "", "x", kExact, "uage"},
      {with_joined, removed, "", kIgnore, ""},
      {"", removed, "", kIgnore, marker},
      {"ab", "a", "", kExact, "b"},
      {"aab", "a", "", kExact, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.find + " by " + c.replacement + ", then " + c.find_after + " in " +
                 std::to_string(c.text.size()));
    const Shortened shortened = Shorten(c.text, c.find, c.replacement, c.mode, c.find_after);
    const std::string replaced = ReferenceReplace(c.text, c.find, c.replacement, c.mode);
    EXPECT_EQ(shortened.text, replaced);
    EXPECT_EQ(shortened.found, FindText(replaced, c.find_after) != 0);
  }
  // What cannot be done in place is not done.
  const Shortened longer = Shorten(with_joined, removed, removed + "!", kIgnore, marker);
  EXPECT_EQ(longer.text, with_joined);
  EXPECT_FALSE(longer.found);
  size_t size = 1;
  EXPECT_FALSE(ShortenTextFindingText(nullptr, &size, "a", "", kExact, "b"));
  char one[] = "a";
  EXPECT_FALSE(ShortenTextFindingText(one, nullptr, "a", "", kExact, "a"));

  // The marker once, across a boundary of the replaced text.
  for (size_t boundary = size_t{1} << 12; boundary <= size_t{3} << 17; boundary *= 2) {
    for (const size_t back : {size_t{1}, marker.size() / 2, marker.size() - 1}) {
      SCOPED_TRACE(std::to_string(boundary) + " - " + std::to_string(back));
      std::string text = only_removed;
      text.replace(boundary - back, marker.size(), marker);
      const Shortened shortened = Shorten(text, removed, "", kIgnore, marker);
      EXPECT_TRUE(shortened.found);
      EXPECT_EQ(shortened.text, ReferenceReplace(text, removed, "", kIgnore));
    }
  }
}

TEST(SharedPassTest, AgreeWithTheSeparateSearchesOnRandomTexts) {
  std::mt19937 rng(8191);
  const std::string alphabet = "abAB <\"=";
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const size_t size = rng() % (round % 4 == 0 ? 300000 : 600);
    for (size_t i = 0; i < size; ++i) text.push_back(alphabet[rng() % (round % 2 ? 8 : 3)]);
    std::string finds[3];
    for (std::string& find : finds) {
      for (size_t i = 0, n = 1 + rng() % 12; i < n; ++i) find.push_back(alphabet[rng() % 4]);
    }
    const CaseMode mode = round % 3 == 0 ? CaseMode::kExact : CaseMode::kIgnoreAscii;
    SCOPED_TRACE(finds[0] + " / " + finds[1] + " / " + finds[2] + " in " + std::to_string(size));
    const CopyAndFind both = CopyFinding(text, finds[0]);
    EXPECT_EQ(both.copy, text);
    EXPECT_EQ(both.found_at, FindText(text, finds[0]));
    const Shortened shortened = Shorten(text, finds[2], "", mode, finds[1]);
    const std::string replaced = ReplaceText(text, finds[2], "", mode);
    EXPECT_EQ(shortened.text, replaced);
    EXPECT_EQ(shortened.found, FindText(replaced, finds[1]) != 0);
  }
}

}  // namespace
}  // namespace text
