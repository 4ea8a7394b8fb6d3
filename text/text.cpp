// The text primitives (text/text.h). The substring searches are in
// text/search.cpp; everything here is a single pass, or a fixed number of
// passes, over its input.
#include "text/text.h"

#include <array>
#include <cstring>

#include "text/search.h"

namespace text {
namespace {

using internal::FindFrom;
using internal::kNotFound;
using internal::PrepareSearcher;
using internal::Searcher;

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

// One byte as UrlEncode writes it: itself, or "%" and two hexadecimal digits.
struct UrlPiece {
  char bytes[3];
  uint8_t length;
};

constexpr std::array<UrlPiece, 256> MakeUrlPieces() {
  constexpr char kKept[] = "!#$&'()*+,-./:;=?@_~";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::array<UrlPiece, 256> pieces{};
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    bool stays = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                 (byte >= '0' && byte <= '9');
    for (size_t i = 0; i + 1 < sizeof(kKept); ++i) stays = stays || kKept[i] == c;
    pieces[byte] =
        stays ? UrlPiece{{c, 0, 0}, 1} : UrlPiece{{'%', kHex[byte >> 4], kHex[byte & 15]}, 3};
  }
  return pieces;
}
constexpr std::array<UrlPiece, 256> kUrlPieces = MakeUrlPieces();

// The searches that share a pass take the text in windows of this many
// bytes, one search after the other over each: small enough for the window to
// stay in the second-level cache between them, large enough for a search's
// start-up on each to cost nothing against the window.
constexpr size_t kSharedPassWindow = size_t{64} << 10;

// The end of the window after the one that ends at `end`.
size_t NextWindowEnd(size_t end, size_t size) {
  return size - end > kSharedPassWindow ? end + kSharedPassWindow : size;
}

// The part of `text` in which every match that starts before `window_end`
// lies whole, and no other.
std::string_view WithinReach(std::string_view text, size_t window_end, size_t find_size) {
  return text.substr(0, window_end + find_size - 1);
}

// One search that follows a pass window by window: `from` is where the next
// match may start.
struct FollowingSearch {
  Searcher searcher;
  size_t from = 0;
  bool done = false;
};

// Moves the search on to `window_end`: true when a match starts before it,
// at search->from then. No match starts before search->from otherwise.
bool FindBefore(FollowingSearch* search, std::string_view text, size_t window_end) {
  const size_t size = search->searcher.needle.size();
  const size_t at = FindFrom(&search->searcher, WithinReach(text, window_end, size), search->from);
  if (at != kNotFound) {
    search->from = at;
    return true;
  }
  if (search->from < window_end) search->from = window_end;
  return false;
}

// Moves a search for the first match on over the first `ready` bytes of
// `text`, which stay as they are from now on; at the end of the text, ready
// is its size. True once a match was found.
bool FindWithin(FollowingSearch* search, std::string_view text, size_t ready) {
  if (search->done) return true;
  const size_t size = search->searcher.needle.size();
  if (ready < size) return false;
  const size_t at = FindFrom(&search->searcher, text.substr(0, ready), search->from);
  if (at != kNotFound) {
    search->done = true;
    return true;
  }
  // A match that starts here on may still reach past what is ready.
  if (search->from < ready - size + 1) search->from = ready - size + 1;
  return false;
}

// Copies the text into `out` with every match replaced, behind what `out`
// holds already.
void AppendReplaced(std::string_view text, Searcher* searcher, std::string_view replacement,
                    std::string* out) {
  const size_t find_size = searcher->needle.size();
  size_t copied = 0;
  for (size_t at = FindFrom(searcher, text, 0); at != kNotFound;
       at = FindFrom(searcher, text, copied)) {
    out->append(text.data() + copied, at - copied);
    out->append(replacement);
    copied = at + find_size;
  }
  out->append(text.data() + copied, text.size() - copied);
}

}  // namespace

std::string_view TextOf(const char* c_string) {
  return c_string == nullptr ? std::string_view() : std::string_view(c_string);
}

int64_t FindText(std::string_view text, std::string_view find, int64_t start) {
  if (text.empty() || find.empty()) return 0;
  if (start < 1) start = 1;
  if (start > SizeOf(text)) return 0;
  Searcher searcher;
  PrepareSearcher(find, CaseMode::kExact, &searcher);
  const size_t at = FindFrom(&searcher, text, static_cast<size_t>(start - 1));
  return at == kNotFound ? 0 : static_cast<int64_t>(at) + 1;
}

int64_t CountText(std::string_view text, std::string_view find) {
  if (text.empty() || find.empty()) return 0;
  Searcher searcher;
  PrepareSearcher(find, CaseMode::kExact, &searcher);
  int64_t count = 0;
  for (size_t at = FindFrom(&searcher, text, 0); at != kNotFound;
       at = FindFrom(&searcher, text, at + find.size())) {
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

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return lower;
}

std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                        CaseMode mode) {
  if (text.empty() || find.empty()) return std::string(text);
  Searcher searcher;
  PrepareSearcher(find, mode, &searcher);
  std::string result;
  result.reserve(text.size());
  AppendReplaced(text, &searcher, replacement, &result);
  return result;
}

namespace {

// ReplaceTextInPlace on the `size` bytes at `bytes`, a non-empty text, for
// a non-empty find and a replacement no longer than it: the kept bytes move
// towards the front, so what is written never reaches past what was read,
// and the search only looks behind what was read. Returns the replaced
// text's size. With `following`, the search for the first match in the text
// it leaves, over each window of it once that is written.
size_t ReplaceInBytes(char* bytes, size_t size, std::string_view find, std::string_view replacement,
                      CaseMode mode, FollowingSearch* following) {
  FollowingSearch replaced;
  PrepareSearcher(find, mode, &replaced.searcher);
  const std::string_view haystack(bytes, size);
  size_t read = 0;
  size_t written = 0;
  size_t window_end = 0;
  do {
    window_end = NextWindowEnd(window_end, haystack.size());
    while (FindBefore(&replaced, haystack, window_end)) {
      const size_t at = replaced.from;
      if (written != read) std::memmove(bytes + written, bytes + read, at - read);
      written += at - read;
      if (!replacement.empty())
        std::memcpy(bytes + written, replacement.data(), replacement.size());
      written += replacement.size();
      read = at + find.size();
      replaced.from = read;
    }
    if (following == nullptr || following->done) continue;
    // The window's kept bytes, written, are the replaced text up to there.
    if (read < window_end) {
      if (written != read) std::memmove(bytes + written, bytes + read, window_end - read);
      written += window_end - read;
      read = window_end;
    }
    FindWithin(following, std::string_view(bytes, written), written);
  } while (window_end < haystack.size());
  if (written != read) std::memmove(bytes + written, bytes + read, haystack.size() - read);
  const size_t replaced_size = written + haystack.size() - read;
  if (following != nullptr)
    FindWithin(following, std::string_view(bytes, replaced_size), replaced_size);
  return replaced_size;
}

}  // namespace

void ReplaceTextInPlace(std::string* text, std::string_view find, std::string_view replacement,
                        CaseMode mode) {
  if (text == nullptr || text->empty() || find.empty()) return;
  if (replacement.size() > find.size()) {
    // A longer replacement would overtake the bytes still to be searched.
    *text = ReplaceText(*text, find, replacement, mode);
    return;
  }
  text->resize(ReplaceInBytes(&(*text)[0], text->size(), find, replacement, mode, nullptr));
}

bool ShortenTextFindingText(char* text, size_t* size, std::string_view find,
                            std::string_view replacement, CaseMode mode,
                            std::string_view find_after) {
  if (text == nullptr || size == nullptr) return false;
  if (!find.empty() && replacement.size() > find.size()) return false;
  FollowingSearch following;
  following.done = find_after.empty();
  if (!following.done) PrepareSearcher(find_after, CaseMode::kExact, &following.searcher);
  FollowingSearch* const watched = following.done ? nullptr : &following;
  if (*size == 0 || find.empty()) {
    return watched != nullptr && FindWithin(watched, std::string_view(text, *size), *size);
  }
  *size = ReplaceInBytes(text, *size, find, replacement, mode, watched);
  return watched != nullptr && following.done;
}

int64_t CopyFindingText(std::string_view text, char* destination, std::string_view find) {
  if (find.empty()) {
    if (!text.empty()) std::memcpy(destination, text.data(), text.size());
    return 0;
  }
  if (text.empty()) return 0;
  Searcher searcher;
  PrepareSearcher(find, CaseMode::kExact, &searcher);
  const size_t at = CopyFinding(&searcher, text, destination);
  return at == kNotFound ? 0 : static_cast<int64_t>(at) + 1;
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
  size_t length = 0;
  for (char c : text) length += kUrlPieces[static_cast<unsigned char>(c)].length;
  // Each piece is written as four bytes and the next one starts behind its
  // length: three bytes of room past the end, cut off again below.
  std::string encoded(length + 3, '\0');
  char* out = &encoded[0];
  for (char c : text) {
    const UrlPiece& piece = kUrlPieces[static_cast<unsigned char>(c)];
    std::memcpy(out, &piece, sizeof(piece));
    out += piece.length;
  }
  encoded.resize(length);
  return encoded;
}

}  // namespace text
