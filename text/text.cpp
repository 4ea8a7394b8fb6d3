// Text primitives. Every function here is a single pass (or a fixed number of
// passes) over its input; substring searches use a searcher whose worst case
// is linear, because the texts come from pages and hosts we do not control.
#include "text/text.h"

#include <cstring>
#include <limits>
#include <vector>

namespace text {
namespace {

constexpr size_t kNotFound = std::numeric_limits<size_t>::max();

// Needles up to this length are found with memchr on the first byte plus
// memcmp: at most kShortNeedle compares per text byte, so still linear, and
// without the table KMP needs.
constexpr size_t kShortNeedle = 16;

// A needle prepared once per primitive call. `failure` is the KMP prefix table
// and stays empty for short needles.
struct Searcher {
  std::string_view needle;
  std::vector<size_t> failure;
};

// failure[i]: length of the longest proper prefix of needle[0..i] that is also
// its suffix.
std::vector<size_t> BuildFailureTable(std::string_view needle) {
  std::vector<size_t> failure(needle.size(), 0);
  size_t k = 0;
  for (size_t i = 1; i < needle.size(); ++i) {
    while (k > 0 && needle[i] != needle[k]) k = failure[k - 1];
    if (needle[i] == needle[k]) ++k;
    failure[i] = k;
  }
  return failure;
}

// `needle` must be non-empty and outlive the searcher.
Searcher MakeSearcher(std::string_view needle) {
  Searcher searcher;
  searcher.needle = needle;
  if (needle.size() > kShortNeedle) searcher.failure = BuildFailureTable(needle);
  return searcher;
}

size_t FindShort(std::string_view needle, std::string_view haystack, size_t from) {
  const size_t m = needle.size();
  const char* base = haystack.data();
  while (from + m <= haystack.size()) {
    // Only positions where the whole needle still fits can start a match.
    const size_t candidates = haystack.size() - m + 1 - from;
    const void* hit = std::memchr(base + from, needle[0], candidates);
    if (hit == nullptr) return kNotFound;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - base);
    if (std::memcmp(base + at + 1, needle.data() + 1, m - 1) == 0) return at;
    from = at + 1;
  }
  return kNotFound;
}

size_t FindLong(const Searcher& searcher, std::string_view haystack, size_t from) {
  const std::string_view needle = searcher.needle;
  size_t matched = 0;
  for (size_t i = from; i < haystack.size(); ++i) {
    while (matched > 0 && haystack[i] != needle[matched]) matched = searcher.failure[matched - 1];
    if (haystack[i] == needle[matched]) ++matched;
    if (matched == needle.size()) return i + 1 - needle.size();
  }
  return kNotFound;
}

// 0-based offset of the first match at or after `from`, or kNotFound.
size_t FindFrom(const Searcher& searcher, std::string_view haystack, size_t from) {
  if (from >= haystack.size() || haystack.size() - from < searcher.needle.size()) return kNotFound;
  if (searcher.failure.empty()) return FindShort(searcher.needle, haystack, from);
  return FindLong(searcher, haystack, from);
}

// Folding A-Z to a-z byte for byte keeps every offset, so a case-insensitive
// search is an exact search over folded copies.
std::string FoldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return folded;
}

// string_view sizes always fit in int64_t, on 32-bit targets too.
int64_t SizeOf(std::string_view text) { return static_cast<int64_t>(text.size()); }

// The part of `path` the separator rules look at: a leading double quote is
// not part of the path.
std::string_view WithoutLeadingQuote(std::string_view path) {
  if (!path.empty() && path.front() == '"') path.remove_prefix(1);
  return path;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Value of `c` as a digit of `base` (2, 10 or 16), or -1.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

bool StaysInUrl(unsigned char c) {
  static constexpr char kKept[] = "!#$&'()*+,-./:;=?@_~";
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // Bounded memchr: strchr would also match the terminating NUL.
  return std::memchr(kKept, c, sizeof(kKept) - 1) != nullptr;
}

}  // namespace

std::string_view TextOf(const char* c_string) {
  return c_string == nullptr ? std::string_view() : std::string_view(c_string);
}

int64_t FindText(std::string_view text, std::string_view find, int64_t start) {
  if (text.empty() || find.empty()) return 0;
  if (start < 1) start = 1;
  if (start > SizeOf(text)) return 0;
  const Searcher searcher = MakeSearcher(find);
  const size_t at = FindFrom(searcher, text, static_cast<size_t>(start - 1));
  return at == kNotFound ? 0 : static_cast<int64_t>(at) + 1;
}

int64_t CountText(std::string_view text, std::string_view find) {
  if (text.empty() || find.empty()) return 0;
  const Searcher searcher = MakeSearcher(find);
  int64_t count = 0;
  for (size_t at = FindFrom(searcher, text, 0); at != kNotFound;
       at = FindFrom(searcher, text, at + find.size())) {
    ++count;
  }
  return count;
}

std::string MidText(std::string_view text, int64_t start, int64_t length) {
  if (start < 1) start = 1;
  if (length < 1 || start > SizeOf(text)) return std::string();
  const int64_t available = SizeOf(text) - (start - 1);
  const int64_t count = length < available ? length : available;
  return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 0x41 && byte <= 0x5A) || (byte >= 0xC0 && byte <= 0xDE)) {
      c = static_cast<char>(byte + 0x20);
    }
  }
  return lower;
}

std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                        CaseMode mode) {
  if (text.empty() || find.empty()) return std::string(text);
  // In the ignore-case mode the search runs over folded copies; the bytes kept
  // in the result always come from the original text.
  std::string folded_text;
  std::string folded_find;
  std::string_view haystack = text;
  std::string_view needle = find;
  if (mode == CaseMode::kIgnoreAscii) {
    folded_text = FoldAscii(text);
    folded_find = FoldAscii(find);
    haystack = folded_text;
    needle = folded_find;
  }
  const Searcher searcher = MakeSearcher(needle);
  std::string result;
  result.reserve(text.size());
  size_t copied = 0;
  for (size_t at = FindFrom(searcher, haystack, 0); at != kNotFound;
       at = FindFrom(searcher, haystack, copied)) {
    result.append(text.data() + copied, at - copied);
    result.append(replacement);
    copied = at + find.size();
  }
  result.append(text.data() + copied, text.size() - copied);
  return result;
}

std::string PathPart(std::string_view path) {
  path = WithoutLeadingQuote(path);
  const size_t bar = path.find('|');
  const size_t searched = bar == std::string_view::npos ? path.size() : bar;
  for (size_t i = searched; i > 0; --i) {
    if (IsSeparator(path[i - 1])) return std::string(path.substr(0, i));
  }
  return std::string();
}

std::string FilePart(std::string_view path) {
  path = WithoutLeadingQuote(path);
  size_t begin = 0;
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      begin = i;
      break;
    }
  }
  const size_t quote = path.find('"', begin);
  const size_t end = quote == std::string_view::npos ? path.size() : quote;
  return std::string(path.substr(begin, end - begin));
}

int64_t ParseNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  // Unsigned arithmetic: overflow wraps by definition instead of being UB.
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}

int32_t LowBits32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

std::string FormatNumber(int64_t value) {
  // The magnitude in uint64_t, so INT64_MIN needs no special case.
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) magnitude = 0 - magnitude;
  char digits[20];
  size_t first = sizeof(digits);
  do {
    digits[--first] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string result;
  result.reserve(sizeof(digits) - first + 1);
  if (value < 0) result.push_back('-');
  result.append(digits + first, sizeof(digits) - first);
  return result;
}

std::string Spaces(int64_t n) {
  if (n < 0) n = 0;
  // On 32-bit targets a count beyond size_t must not wrap into a short buffer
  // that a library would then overrun; asking for max_size fails loudly.
  const uint64_t limit = std::string().max_size();
  const uint64_t wanted = static_cast<uint64_t>(n);
  return std::string(static_cast<size_t>(wanted < limit ? wanted : limit), ' ');
}

int64_t TextLength(const char* c_string) {
  return c_string == nullptr ? 0 : static_cast<int64_t>(std::strlen(c_string));
}

void TakeCString(std::string* buffer) {
  if (buffer == nullptr) return;
  const void* nul = std::memchr(buffer->data(), '\0', buffer->size());
  if (nul != nullptr)
    buffer->resize(static_cast<size_t>(static_cast<const char*>(nul) - buffer->data()));
}

int64_t CopyToBuffer(char* buffer, std::string_view text, int64_t n) {
  if (buffer == nullptr) return 0;
  if (n < 0) n = 0;
  // The text ends at an embedded NUL as well: the reader sees a C string.
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  if (nul != nullptr)
    text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  const size_t count = n < SizeOf(text) ? static_cast<size_t>(n) : text.size();
  if (count > 0) std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int64_t>(count);
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t escaped = 0;
  for (char c : text) {
    if (!StaysInUrl(static_cast<unsigned char>(c))) ++escaped;
  }
  std::string encoded;
  encoded.reserve(text.size() + 2 * escaped);
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (StaysInUrl(byte)) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

}  // namespace text
