// Plain reference implementations of the text primitives, written from their
// rules byte by byte and without any cleverness: the oracle of the fuzz
// targets and of the unit tests of the searches.
#ifndef TESSALY_TESTS_NAIVE_TEXT_H
#define TESSALY_TESTS_NAIVE_TEXT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace naive {

// Works byte by byte on views, with no state between calls. Find, count and replace share one
// comparison, SameAt, and differ in how they step on after a match; the two path functions share
// the removal of an opening quote. Case folding for matching covers A to Z only, while NaiveLower
// changes more bytes.
inline bool IsUpperAscii(unsigned char c) { return c >= 'A' && c <= 'Z'; }

inline unsigned char FoldAscii(unsigned char c) { return IsUpperAscii(c) ? c + 0x20 : c; }

// A match running past the end is refused before any byte is read. An empty `find` would match
// everywhere, so callers reject it first.
inline bool SameAt(std::string_view text, size_t at, std::string_view find, bool ignore_case) {
  if (at + find.size() > text.size()) return false;
  for (size_t k = 0; k < find.size(); ++k) {
    unsigned char a = static_cast<unsigned char>(text[at + k]);
    unsigned char b = static_cast<unsigned char>(find[k]);
    if (ignore_case) {
      a = FoldAscii(a);
      b = FoldAscii(b);
    }
    if (a != b) return false;
  }
  return true;
}

// Positions count from 1, and 0 means not found: "bc" in "abcabc" from 3 gives 5. A start below 1
// counts as 1.
inline int64_t NaiveFind(std::string_view text, std::string_view find, int64_t start) {
  if (text.empty() || find.empty()) return 0;
  if (start < 1) start = 1;
  for (int64_t i = start - 1; i < static_cast<int64_t>(text.size()); ++i) {
    if (SameAt(text, static_cast<size_t>(i), find, false)) return i + 1;
  }
  return 0;
}

// Matches do not overlap: "aa" in "aaa" counts once. An empty `find` would never advance `i`,
// hence the early return.
inline int64_t NaiveCount(std::string_view text, std::string_view find) {
  if (text.empty() || find.empty()) return 0;
  int64_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (SameAt(text, i, find, false)) {
      ++count;
      i += find.size();
    } else {
      ++i;
    }
  }
  return count;
}

// Replacements are not searched again, so "a" to "aa" ends: "aa" becomes "aaaa".
inline std::string NaiveReplace(std::string_view text, std::string_view find,
                                std::string_view replacement, bool ignore_case) {
  if (text.empty() || find.empty()) return std::string(text);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (SameAt(text, i, find, ignore_case)) {
      out.append(replacement);
      i += find.size();
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

// Bytes 0xC0 to 0xDE also move up by 0x20, 0xD7 to 0xF7 included; 0xDF stays.
inline std::string NaiveLower(std::string_view text) {
  std::string out;
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool upper = (b >= 0x41 && b <= 0x5A) || (b >= 0xC0 && b <= 0xDE);
    out.push_back(static_cast<char>(upper ? b + 0x20 : b));
  }
  return out;
}

// '%' is not kept, so "%20" becomes "%2520".
inline std::string NaiveUrlEncode(std::string_view text) {
  const std::string kept =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$&'()*+,-./:;=?@_~";
  std::string out;
  for (char c : text) {
    if (kept.find(c) != std::string::npos) {
      out.push_back(c);
    } else {
      char escape[4];
      // The cast keeps a negative char from printing as eight digits.
      std::snprintf(escape, sizeof(escape), "%%%02X", static_cast<unsigned char>(c));
      out.append(escape);
    }
  }
  return out;
}

inline std::string_view Unquoted(std::string_view path) {
  if (!path.empty() && path[0] == '"') path.remove_prefix(1);
  return path;
}

// Bytes wait in `pending` until a separator confirms them, so the file name is dropped:
// "C:\a\b.exe|x\y" gives "C:\a\".
inline std::string NaivePathPart(std::string_view path) {
  path = Unquoted(path);
  std::string out;
  std::string pending;
  for (char c : path) {
    if (c == '|') break;
    pending.push_back(c);
    if (c == '/' || c == '\\') {
      out += pending;
      pending.clear();
    }
  }
  return out;
}

// Unlike NaivePathPart, this does not stop at '|'.
inline std::string NaiveFilePart(std::string_view path) {
  path = Unquoted(path);
  std::string name;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      name.clear();
    } else {
      name.push_back(c);
    }
  }
  // Searched only after the loop, so a separator behind the closing quote still restarts the name.
  const size_t quote = name.find('"');
  return quote == std::string::npos ? name : name.substr(0, quote);
}

}  // namespace naive

#endif  // TESSALY_TESTS_NAIVE_TEXT_H
