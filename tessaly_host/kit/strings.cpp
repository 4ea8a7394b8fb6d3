/*
 * Stateless helpers over string views. Those that trim or split copy no characters: their results
 * point into the caller's text, which must outlive them. Letters and digits are told by their
 * ASCII values, so the locale has no influence.
 */
#include "tessaly_host/kit/strings.h"

#include <charconv>
#include <system_error>

namespace hostcli {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAsciiLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    // Without a further separator this takes the whole rest, so "a," gives "a" and an empty part.
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    text.remove_prefix(kUtf8ByteOrderMark.size());
  }
  return text;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Bytes outside A to Z have to match exactly, those of UTF-8 letters included.
    if (LowerAsciiLetter(a[i]) != LowerAsciiLetter(b[i])) return false;
  }
  return true;
}

bool ReadWholeNumber(std::string_view text, long long low, long long high, long long* value) {
  const std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
  // Refuses "-" and "--5" before the conversion; leading zeros pass, so "007" reads as 7.
  if (!IsDigits(digits)) return false;
  long long parsed = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, parsed);
  // A number too large for long long sets the error code.
  if (read.ec != std::errc() || read.ptr != end || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

bool HoldsControlCharacter(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes would be negative and pass for control characters.
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace hostcli
