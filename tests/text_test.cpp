// Unit tests of the text primitives: the edge rules of each function, a
// comparison of the searcher against std::string::find on many small random
// texts (both the short-needle and the table-driven path), and a timing check
// on inputs that make a quadratic search or quadratic string building crawl.
#include "text/text.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace text {
namespace {

using std::string_literals::operator""s;

// The two ends of int64_t serve as start, length and value in the tables below. A step such as
// start - 1 on kMin, or start + length on kMax, would overflow, so the cases that use them pin
// results which plain signed arithmetic cannot reach.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Printable form of a byte text for failure messages.
std::string Shown(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) {
    // Where char is signed, 0xC0 is negative: it would fail the range test correctly but print as
    // \xFFFFFFC0 without this cast.
    const unsigned char byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so that a backslash in the text cannot be mistaken
    // for the start of an escape.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown.push_back(c);
    } else {
      // An escape takes four characters and the closing NUL.
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
      shown += escape;
    }
  }
  return "\"" + shown + "\"";
}

// The literal is passed as a pointer, so its length is lost and the text ends at the first NUL:
// "ab\0cd" gives "ab".
TEST(TextOfTest, NullIsEmptyAndTextIsKept) {
  EXPECT_TRUE(TextOf(nullptr).empty());
  EXPECT_EQ(TextOf("abc"), "abc");
  EXPECT_EQ(TextOf("ab\0cd"), "ab");
}

// Positions are one-based and 0 means not found. A start below 1 acts as 1. An empty needle is not
// found at all, unlike in std::string::find, which would match it at the start.
TEST(FindTextTest, Cases) {
  struct Case {
    std::string text;
    std::string find;
    int64_t start;
    int64_t expected;
  };
  // The result counts from the beginning of the text, not from start: "bc" in "abcabc" from 3 is
  // found at 5. In the last case the text is the 21-byte needle twice; start 2 rules out the first
  // copy, so the second one answers with 22.
  const Case cases[] = {
      {"abcabc", "bc", 1, 2},
      {"abcabc", "bc", 2, 2},
      {"abcabc", "bc", 3, 5},
      {"abcabc", "bc", 0, 2},
      {"abcabc", "bc", -7, 2},
      {"abcabc", "bc", kMin, 2},
      {"abcabc", "c", 6, 6},  // start on the last byte
      {"abcabc", "c", 7, 0},  // start beyond the last byte
      {"abcabc", "a", kMax, 0},
      {"abcabc", "abc", 5, 0},  // would run past the end
      {"abcab", "abc", 2, 0},   // partial match at the end
      {"abcabc", "abcabcd", 1, 0},
      {"abcabc", "abcabc", 1, 1},
      {"abcabc", "x", 1, 0},
      {"", "a", 1, 0},
      {"abc", "", 1, 0},
      {"", "", 1, 0},
      {"ABC", "b", 1, 0},  // case-sensitive
      {"\xC0\xE0", "\xE0", 1, 2},
      {"a\0b\0c"s, "\0c"s, 1, 4},  // NUL is an ordinary byte inside a text
      {"xxaaaaaaaaaaaaaaaaaaaab", "aaaaaaaaaaaaaaaaaaab", 1, 4},  // long needle
      {"aaaaaaaaaaaaaaaaaaaab"
       "aaaaaaaaaaaaaaaaaaaab",
       "aaaaaaaaaaaaaaaaaaaab", 2, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.text) + " find " + Shown(c.find) + " from " + std::to_string(c.start));
    EXPECT_EQ(FindText(c.text, c.find, c.start), c.expected);
  }
  EXPECT_EQ(FindText("abcabc", "c"), 3);  // default start is 1
}

// Counting goes on behind each match, so matches do not overlap: "aaa" holds "aa" once. Fifty
// letters hold a needle of twenty at offsets 0 and 20, and the ten left over are too few for a
// third. An empty needle counts 0.
TEST(CountTextTest, Cases) {
  struct Case {
    std::string text;
    std::string find;
    int64_t expected;
  };
  const Case cases[] = {
      {"aaaa", "aa", 2},
      {"aaa", "aa", 1},
      {"abab", "ab", 2},
      {"abcab", "ab", 2},
      {"abc", "abcd", 0},
      {"abc", "x", 0},
      {"", "a", 0},
      {"abc", "", 0},
      {"Aa", "a", 1},
      {"a\0a"s, "\0"s, 1},
      {std::string(50, 'a'), std::string(20, 'a'), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.text) + " find " + Shown(c.find));
    EXPECT_EQ(CountText(c.text, c.find), c.expected);
  }
}

// A start below 1 is raised to 1 and the length stays as given: start -4 with length 2 gives "ab",
// not an empty text. A length beyond the end is cut to what is there, and a length of zero or less
// gives an empty text.
TEST(MidTextTest, Cases) {
  struct Case {
    int64_t start;
    int64_t length;
    std::string expected;
  };
  const Case cases[] = {
      {1, 3, "abc"},    {0, 3, "abc"},          {-4, 2, "ab"},
      {kMin, 2, "ab"},  {4, 10, "def"},         {6, 1, "f"},
      {7, 1, ""},       {kMax, 1, ""},          {3, 0, ""},
      {3, -1, ""},      {3, kMin, ""},          {2, kMax, "bcdef"},
      {1, 6, "abcdef"}, {kMin, kMax, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start) + " length " + std::to_string(c.length));
    EXPECT_EQ(MidText("abcdef", c.start, c.length), c.expected);
  }
  EXPECT_EQ(MidText("", 1, 1), "");
  EXPECT_EQ(MidText("a\0b"s, 2, 2), "\0b"s);
}

// The high range is folded by adding 0x20 with no exception inside it: 0xD7 becomes 0xF7 although
// it is no letter in Latin-1. 0xDF lies just behind the range and stays. A NUL does not end the
// text here, so what follows it is folded as well.
TEST(LowerTextTest, Cases) {
  struct Case {
    std::string text;
    std::string lower_text;   // LowerText: A-Z and 0xC0-0xDE
    std::string lower_ascii;  // LowerAscii: A-Z alone
  };
  const Case cases[] = {
      {"ABCXYZ", "abcxyz", "abcxyz"},
      {"abc019", "abc019", "abc019"},
      {"@[`{", "@[`{", "@[`{"},  // the neighbours of A-Z and a-z stay
      {"\xBF\xC0\xD7\xDE", "\xBF\xE0\xF7\xFE", "\xBF\xC0\xD7\xDE"},
      {"\xDF\xE0\xFE\xFF", "\xDF\xE0\xFE\xFF", "\xDF\xE0\xFE\xFF"},
      {"Mixed\0TEXT"s, "mixed\0text"s, "mixed\0text"s},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_EQ(LowerText(c.text), c.lower_text);
    EXPECT_EQ(LowerAscii(c.text), c.lower_ascii);
  }
}

// Matches are taken from left to right and the search goes on behind each one in the original
// text: "aaa" with "aa" by "a" replaces the first two bytes and keeps the third, which gives "aa".
// kIgnoreAscii folds text and needle alike, but not high letters: 0xE0 does not match 0xC0.
TEST(ReplaceTextTest, Cases) {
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
      {"aaa", "aa", "a", kExact, "aa"},  // no overlap
      {"aaaa", "aa", "b", kExact, "bb"},
      {"ab", "a", "aa", kExact, "aab"},  // the replacement is not searched again
      {"aXa", "a", "aa", kExact, "aaXaa"},
      {"abab", "ab", "ba", kExact, "baba"},
      {"a.b.c", ".", "", kExact, "abc"},
      {"abc", "abc", "", kExact, ""},
      {"abc", "", "x", kExact, "abc"},
      {"abc", "d", "x", kExact, "abc"},
      {"", "a", "x", kExact, ""},
      {"Hello hello HELLO", "hello", "x", kExact, "Hello x HELLO"},
      {"Hello hello HELLO", "hello", "x", kIgnore, "x x x"},
      {"Hello hello HELLO", "HeLLo", "Q", kIgnore, "Q Q Q"},
      {"ABC", "b", "q", kIgnore, "AqC"},  // kept text and replacement keep their case
      {"\xC0\xE0", "\xE0", "x", kIgnore, "\xC0x"},
      {"\xC0\xE0", "\xC0", "x", kIgnore, "x\xE0"},
      {"@`[{", "`", "x", kIgnore, "@x[{"},  // only letters fold, not their neighbours
      {"@`[{", "{", "x", kIgnore, "@`[x"},
      {"x"
       "ABABABABABABABABABAB"
       "y",
       "abababababababababab", "-", kIgnore, "x-y"},  // long needle
      {"a\0b"s, "\0"s, "0", kExact, "a0b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.text) + " find " + Shown(c.find) + " by " + Shown(c.replacement) +
                 " mode " + std::to_string(static_cast<int>(c.mode)));
    EXPECT_EQ(ReplaceText(c.text, c.find, c.replacement, c.mode), c.expected);
  }
}

// FindText, CountText and ReplaceText against std::string::find on random
// texts over a two-letter alphabet, which is rich in partial matches. Needle
// lengths cross the boundary between the short and the table-driven search.
TEST(SearchTest, AgreesWithStdFindOnRandomTexts) {
  // The fixed seed makes each run draw the same numbers, so a failing round can be repeated.
  std::mt19937 rng(12345);
  const std::string alphabet = "abAB";
  // Letters are drawn from the front of the alphabet: 2 gives only "a" and "b", 4 adds the
  // capitals that the ignore-case rounds need.
  auto random_text = [&rng, &alphabet](size_t length, size_t letters) {
    std::string result;
    for (size_t i = 0; i < length; ++i) result.push_back(alphabet[rng() % letters]);
    return result;
  };
  auto fold = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    return s;
  };
  for (int round = 0; round < 4000; ++round) {
    const bool ignore_case = round % 2 == 1;
    const size_t letters = ignore_case ? 4 : 2;
    const std::string haystack = random_text(rng() % 90, letters);
    // Needles are mostly copies from the text (so they are found), some random.
    std::string needle = random_text(1 + rng() % 40, letters);
    // An empty haystack has to be kept out, since rng() % 0 is undefined.
    if (round % 3 != 0 && !haystack.empty()) {
      const size_t from = rng() % haystack.size();
      // substr cuts the length at the end of the haystack, but from lies inside it, so the needle
      // has at least one byte. The reference loop below relies on that: an empty needle would be
      // found at the same place forever.
      needle = haystack.substr(from, 1 + rng() % 40);
    }
    SCOPED_TRACE(haystack + " / " + needle);

    // Folding keeps the length, so offsets found in the folded copy are valid in the haystack
    // itself, from which the kept text is taken with its case.
    const std::string folded_haystack = ignore_case ? fold(haystack) : haystack;
    const std::string folded_needle = ignore_case ? fold(needle) : needle;
    int64_t count = 0;
    std::string replaced;
    // End of the last match, up to which the haystack has been dealt with. For "abaab" and "ab"
    // the matches are at 0 and 3: the first adds "<>" and sets this to 2, the second adds "a<>"
    // and sets it to 5, and the empty rest completes "<>a<>".
    size_t copied = 0;
    for (size_t at = folded_haystack.find(folded_needle); at != std::string::npos;
         at = folded_haystack.find(folded_needle, at + needle.size())) {
      ++count;
      replaced += haystack.substr(copied, at - copied) + "<>";
      copied = at + needle.size();
    }
    replaced += haystack.substr(copied);
    EXPECT_EQ(ReplaceText(haystack, needle, "<>",
                          ignore_case ? CaseMode::kIgnoreAscii : CaseMode::kExact),
              replaced);
    // FindText and CountText take no case mode, so the remaining checks hold only for exact
    // rounds.
    if (ignore_case) continue;

    EXPECT_EQ(CountText(haystack, needle), count);
    // Runs from -1 to the haystack's size plus 1, so it also covers starts below 1 and the first
    // one beyond the last byte.
    const int64_t start = static_cast<int64_t>(rng() % (haystack.size() + 3)) - 1;
    // Turns the one-based start into an offset, with starts below 1 as offset 0. The largest start
    // gives an offset equal to the size, which find accepts and answers with npos.
    const size_t at = haystack.find(needle, static_cast<size_t>(start < 1 ? 0 : start - 1));
    EXPECT_EQ(FindText(haystack, needle, start),
              at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1)
        << "start " << start;
  }
}

// The result keeps the last separator, and either slash counts, also when they are mixed. The "|"
// limits the search before the last separator is chosen: in "file|C:\\other\\x" none is left, so
// the result is empty. A closing quote needs no rule of its own when it stands behind the last
// separator.
TEST(PathPartTest, Cases) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\dir\\file.exe", "C:\\dir\\"},
      {"/usr/lib/x.so", "/usr/lib/"},
      {"dir/sub\\file", "dir/sub\\"},
      {"dir\\sub/file", "dir\\sub/"},
      {"C:\\dir\\", "C:\\dir\\"},
      {"file.exe", ""},
      {"", ""},
      {"\"C:\\dir\\file.exe\"", "C:\\dir\\"},  // leading quote dropped
      {"\"", ""},
      {"x\"C:\\a\\b", "x\"C:\\a\\"},  // only a leading quote is dropped
      {"C:\\dir\\file.exe|D:\\other\\x", "C:\\dir\\"},
      {"file|C:\\other\\x", ""},  // separators behind the "|" don't count
      {"|/a/b", ""},
      {"\"C:\\a\\b|c\\d", "C:\\a\\"},
      {"/x", "/"},  // the first byte the only separator
      {"\\", "\\"},
      {"\"/x", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.path));
    EXPECT_EQ(PathPart(c.path), c.expected);
  }
}

// The result is what follows the last separator, up to the next quote: "a\\b\"c" gives "b". A
// leading quote is skipped first, otherwise "\"file.exe\"" would end before it began. A path that
// ends in a separator has an empty file part.
TEST(FilePartTest, Cases) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\dir\\file.exe", "file.exe"},
      {"/a/b.txt", "b.txt"},
      {"a/b\\c", "c"},
      {"a\\b/c", "c"},
      {"file.exe", "file.exe"},
      {"C:\\dir\\", ""},
      {"", ""},
      {"\"", ""},
      {"\"file.exe\"", "file.exe"},
      {"\"C:\\dir\\file.exe\" more", "file.exe"},  // ends at the next quote
      {"a\\b\"c", "b"},
      {"C:\\a|D:\\b\\c.txt", "c.txt"},  // unlike PathPart, no stop at "|"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.path));
    EXPECT_EQ(FilePart(c.path), c.expected);
  }
}

// Blanks and tabs, one sign, then "$" for hexadecimal or "%" for binary, in that order. Digits are
// read up to the first one that does not fit the base: "%1012" stops at the 2 and gives 5. No
// digits give 0. Values wrap modulo 2^64: 18446744073709551617 is 2^64 + 1 and gives 1, and in the
// long binary case the leading bit, worth 2^65, is lost.
TEST(ParseNumberTest, Cases) {
  struct Case {
    std::string text;
    int64_t expected;
  };
  const Case cases[] = {
      {"0", 0},
      {"123", 123},
      {"00012", 12},
      {"-42", -42},
      {"+42", 42},
      {"-0", 0},
      {"  \t 42", 42},
      {" \t-7", -7},
      {"\n5", 0},  // only blanks and tabs are skipped
      {"- 5", 0},  // no blanks after the sign
      {"--5", 0},
      {"+-5", 0},
      {"", 0},
      {"-", 0},
      {"+", 0},
      {"abc", 0},
      {"12ab", 12},
      {"1 2", 1},
      {"5$", 5},
      {"0x10", 0},
      {"$ff", 255},
      {"$FF", 255},
      {"$1aB", 0x1AB},
      {"$fg", 15},
      {"$", 0},
      {"$-1", 0},
      {"$ 1", 0},
      {"-$10", -16},
      {"\t+$A", 10},
      {"%101", 5},
      {"%1012", 5},
      {"+%11", 3},
      {"-%100", -4},
      {"%", 0},
      {"%2", 0},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", kMin},  // wraps
      {"18446744073709551615", -1},
      {"18446744073709551616", 0},
      {"18446744073709551617", 1},
      {"$FFFFFFFFFFFFFFFF", -1},
      {"$10000000000000001", 1},
      {"-$8000000000000000", kMin},
      {"%1" + std::string(64, '0') + "1", 1},
      {"4294967296", 4294967296},  // more than 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_EQ(ParseNumber(c.text), c.expected);
  }
}

// Bit 31 of the value becomes the sign of the result: 0x80000000 gives INT32_MIN. The sign of the
// 64-bit value itself plays no part: kMax has a low half of ones and gives -1, kMin a low half of
// zeros and gives 0.
TEST(LowBits32Test, Cases) {
  struct Case {
    int64_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {-1, -1},
      {0x7FFFFFFF, 0x7FFFFFFF},
      {0x80000000, INT32_MIN},
      {0xFFFFFFFF, -1},
      {0x100000001, 1},  // the high half is dropped, not saturated
      {-0x100000000, 0},
      {kMax, -1},
      {kMin, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LowBits32(c.value), c.expected);
  }
}

// kMin has no positive counterpart in int64_t, so code that negates first and then takes digits
// would overflow on it; its neighbour kMin + 1 does have one.
TEST(FormatNumberTest, Cases) {
  struct Case {
    int64_t value;
    std::string expected;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {10, "10"},
      {-100, "-100"},
      {1234567890, "1234567890"},
      {4294967296, "4294967296"},
      {kMax, "9223372036854775807"},
      {kMin, "-9223372036854775808"},
      {kMin + 1, "-9223372036854775807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatNumber(c.value), c.expected);
    // Ties the two functions together: what FormatNumber writes must read back as the same value,
    // at both ends of the range too.
    EXPECT_EQ(ParseNumber(FormatNumber(c.value)), c.value);
  }
}

TEST(CStringTest, SpacesGiveAWritableBufferThatTakeCStringCuts) {
  EXPECT_EQ(Spaces(5), "     ");
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(-3), "");

  // Spaces makes room, a C-style writer puts a terminated text into it, and TakeCString shortens
  // the string to that text.
  std::string buffer = Spaces(8);
  // Copies the NUL as the third byte. Five spaces are still behind it, and the string's size stays
  // 8 until TakeCString cuts it to 2.
  std::memcpy(&buffer[0], "hi\0", 3);
  TakeCString(&buffer);
  EXPECT_EQ(buffer, "hi");

  std::string no_nul = "abc";
  TakeCString(&no_nul);
  EXPECT_EQ(no_nul, "abc");

  // The s suffix keeps the bytes behind the NUL; a plain literal would already arrive as an empty
  // string and leave nothing to cut.
  std::string nul_first = "\0abc"s;
  TakeCString(&nul_first);
  EXPECT_EQ(nul_first, "");
}

TEST(CStringTest, TextLength) {
  EXPECT_EQ(TextLength(nullptr), 0);
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("abc"), 3);
  EXPECT_EQ(TextLength("ab\0cd"), 2);
}

// The limit n counts text bytes without the closing NUL, so a full copy writes n + 1 bytes:
// "hello" with n 3 puts the NUL at index 3. With n zero or negative the NUL is still written, at
// index 0. The result is the number of bytes copied before the NUL.
TEST(CopyToBufferTest, Cases) {
  struct Case {
    std::string text;
    int64_t n;
    std::string expected;
  };
  const Case cases[] = {
      {"hello", 3, "hel"}, {"hello", 5, "hello"}, {"hello", 10, "hello"},
      {"hello", 0, ""},    {"hello", -2, ""},     {"hello", kMin, ""},
      {"", 4, ""},         {"ab\0cd"s, 5, "ab"},  // the text ends at a NUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.text) + " n " + std::to_string(c.n));
    char buffer[16];
    // The fill shows which bytes the call left alone. The longest expected text has 5 bytes, so
    // the checks below reach index 6 at most, well inside the buffer.
    std::memset(buffer, 'X', sizeof(buffer));
    const int64_t copied = CopyToBuffer(buffer, c.text, c.n);
    EXPECT_EQ(copied, static_cast<int64_t>(c.expected.size()));
    EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected);
    EXPECT_EQ(buffer[c.expected.size()], '\0');
    EXPECT_EQ(buffer[c.expected.size() + 1], 'X');  // nothing written behind the NUL
  }
}

TEST(UrlEncodeTest, EveryByte) {
  const std::string kept =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
      "!#$&'()*+,-./:;=?@_~";
  std::string all_bytes;
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    all_bytes.push_back(c);
    // The NUL byte takes the escape branch: std::string::find looks only at the string's own
    // characters, while strchr would match the terminator.
    if (kept.find(c) != std::string::npos) {
      expected.push_back(c);
    } else {
      char escape[4];
      // "%%" prints one percent sign, so an escape is three characters and the NUL. The int
      // counter is printed rather than c, which could be negative for high bytes.
      std::snprintf(escape, sizeof(escape), "%%%02X", byte);
      expected += escape;
    }
  }
  EXPECT_EQ(UrlEncode(all_bytes), expected);
}

// "&", "=", "?" and "#" are kept, so a whole URL retains its structure, but a parameter value that
// contains them is not shielded. The percent sign is escaped each time, so encoding twice changes
// the text again: "%20" becomes "%2520".
TEST(UrlEncodeTest, Cases) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {" ", "%20"},
      {"%", "%25"},
      {"100%", "100%25"},
      {"a b&c=d?e#f", "a%20b&c=d?e#f"},
      {"\"<>[]\\^`{|}", "%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
      {"\xE4\xF6", "%E4%F6"},  // every high byte on its own
      {"\xAB\xCD\xEF", "%AB%CD%EF"},
      {"\0"s, "%00"},
      {"\x7F\xFF", "%7F%FF"},
      {"http://h/p?q=1&r=~x", "http://h/p?q=1&r=~x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_EQ(UrlEncode(c.text), c.expected);
  }
}

// A quadratic search takes many seconds on these inputs (the half-megabyte
// needle alone means about 10^11 byte comparisons), and building results by
// inserting into the text would move about 10^12 bytes. Linear code stays far
// below the bound, even unoptimised and under sanitizers.
TEST(PerformanceTest, AdversarialInputsStayLinear) {
  const size_t size = size_t{1} << 20;
  // The only "b" is the last byte, so a needle of "a"s with a closing "b" nearly matches at each
  // earlier position and fails late if compared from the front.
  const std::string text = std::string(size, 'a') + "b";
  const std::string upper_text = std::string(size, 'A') + "B";
  const auto began = std::chrono::steady_clock::now();

  for (size_t length : {size_t{16}, size_t{40}, size_t{1000}, size / 2}) {
    SCOPED_TRACE("needle length " + std::to_string(length));
    const std::string needle = std::string(length - 1, 'a') + "b";
    // The needle fits only at the very end. For length 16 that is 1048577 - 16 + 1 = 1048562.
    const int64_t expected = static_cast<int64_t>(text.size() - length) + 1;
    EXPECT_EQ(FindText(text, needle, 5), expected);
    EXPECT_EQ(CountText(text, needle), 1);
    // Capitals in the text and small letters in the needle send the same hard input through the
    // ignore-case search. The single match is removed, so the size drops by the needle's length.
    EXPECT_EQ(ReplaceText(upper_text, needle, "", CaseMode::kIgnoreAscii).size(),
              text.size() - length);
  }
  // A match at every byte: each replacement must be appended, not inserted.
  EXPECT_EQ(ReplaceText(text, "a", "xy", CaseMode::kExact).size(), 2 * size + 1);
  EXPECT_EQ(CountText(text, "a"), static_cast<int64_t>(size));
  EXPECT_EQ(UrlEncode(std::string(size, ' ')).size(), 3 * size);
  EXPECT_EQ(LowerText(upper_text), text);

  // One bound covers the whole series of calls, not each call. steady_clock is used because it
  // never runs backwards when the system time is set.
  const auto elapsed = std::chrono::steady_clock::now() - began;
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

}  // namespace
}  // namespace text
