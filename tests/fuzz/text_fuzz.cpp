// The text primitives against plain reference implementations written from
// their rules, byte by byte and without any cleverness. Any difference is a
// finding.
//
// Input: three control bytes, then a needle of (byte 0 % 64) bytes, then the
// text. Each search primitive runs with that needle, with a needle cut out of
// the text itself (so that matches are common) and with that cut in the other
// case (for the case-insensitive replace). Each needle and the text lie in an
// allocation of exactly their size, so that the sanitizers see any read
// before or past one of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/naive_text.h"
#include "text/text.h"

namespace {

using namespace naive;

void Expect(bool ok, const char* what, std::string_view text, std::string_view find) {
  if (ok) return;
  std::fprintf(stderr, "text primitive differs from its reference: %s (text %zu bytes, find %zu)\n",
               what, text.size(), find.size());
  std::abort();
}

std::string NaiveMid(std::string_view text, int64_t start, int64_t length) {
  if (start < 1) start = 1;
  std::string out;
  for (int64_t i = start - 1; i < static_cast<int64_t>(text.size()) && length > 0; ++i, --length) {
    out.push_back(text[static_cast<size_t>(i)]);
  }
  return out;
}

int64_t NaiveParse(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits = "0123456789";
  if (i < text.size() && text[i] == '$') {
    digits = "0123456789abcdef";
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    digits = "01";
    ++i;
  }
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const size_t digit =
        digits.find(static_cast<char>(FoldAscii(static_cast<unsigned char>(text[i]))));
    if (digit == std::string::npos) break;
    value = value * digits.size() + digit;
  }
  return static_cast<int64_t>(negative ? 0 - value : value);
}

void CheckSearches(std::string_view text, std::string_view find, std::string_view replacement,
                   int64_t start) {
  const int64_t size = static_cast<int64_t>(text.size());
  for (int64_t from : {start, int64_t{1}, int64_t{0}, size / 2, size, size + 1}) {
    Expect(text::FindText(text, find, from) == NaiveFind(text, find, from), "FindText", text, find);
  }
  Expect(text::CountText(text, find) == NaiveCount(text, find), "CountText", text, find);
  Expect(text::ReplaceText(text, find, replacement, text::CaseMode::kExact) ==
             NaiveReplace(text, find, replacement, false),
         "ReplaceText exact", text, find);
  Expect(text::ReplaceText(text, find, replacement, text::CaseMode::kIgnoreAscii) ==
             NaiveReplace(text, find, replacement, true),
         "ReplaceText ignoring case", text, find);
  // The searches that share a pass, as the same searches one after the other.
  {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    const int64_t found_at = text::CopyFindingText(text, copy.get(), find);
    Expect(
        found_at == NaiveFind(text, find, 1) && std::string_view(copy.get(), text.size()) == text,
        "CopyFindingText", text, find);
  }
  for (const bool ignore_case : {false, true}) {
    const text::CaseMode mode = ignore_case ? text::CaseMode::kIgnoreAscii : text::CaseMode::kExact;
    const bool shrinks = find.empty() || replacement.size() <= find.size();
    const std::string replaced =
        shrinks ? NaiveReplace(text, find, replacement, ignore_case) : std::string(text);
    for (const std::string_view after : {find, replacement}) {
      std::string in_place(text);
      size_t left = in_place.size();
      const bool found =
          text::ShortenTextFindingText(in_place.data(), &left, find, replacement, mode, after);
      Expect(std::string_view(in_place.data(), left) == replaced &&
                 found == (shrinks && NaiveFind(replaced, after, 1) != 0),
             "ShortenTextFindingText", text, find);
    }
  }
}

// A copy of some bytes in an allocation of their own, exactly as large.
struct ExactCopy {
  explicit ExactCopy(std::string_view bytes)
      : storage(std::make_unique<char[]>(bytes.size())), view(storage.get(), bytes.size()) {
    std::memcpy(storage.get(), bytes.data(), bytes.size());
  }
  std::unique_ptr<char[]> storage;
  std::string_view view;
};

std::string OtherCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 0x20);
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 0x20);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t needle_size = data[0] % 64;
  const int64_t start = static_cast<int64_t>(static_cast<int8_t>(data[1]));
  const uint8_t choice = data[2];
  std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  const ExactCopy needle_copy(rest.substr(0, needle_size));
  const ExactCopy text_copy(rest.substr(needle_copy.view.size()));
  const std::string_view needle = needle_copy.view;
  const std::string_view text = text_copy.view;

  static const std::string_view kReplacements[] = {"", "x", "<redacted>", "%filename%"};
  const std::string_view replacement = kReplacements[choice % 4];

  CheckSearches(text, needle, replacement, start);
  if (!text.empty()) {
    const ExactCopy inside(text.substr((choice * 31u) % text.size(), needle_size));
    CheckSearches(text, inside.view, replacement, start);
    CheckSearches(text, ExactCopy(OtherCase(inside.view)).view, replacement, start);
  }

  Expect(text::LowerText(text) == NaiveLower(text), "LowerText", text, needle);
  Expect(text::UrlEncode(text) == NaiveUrlEncode(text), "UrlEncode", text, needle);
  Expect(text::PathPart(text) == NaivePathPart(text), "PathPart", text, needle);
  Expect(text::FilePart(text) == NaiveFilePart(text), "FilePart", text, needle);
  Expect(text::ParseNumber(text) == NaiveParse(text), "ParseNumber", text, needle);
  const int64_t length = static_cast<int64_t>(static_cast<int8_t>(choice));
  Expect(text::MidText(text, start, length) == NaiveMid(text, start, length), "MidText", text,
         needle);

  // A number from the needle's bytes, printed and read back.
  uint64_t bits = 0;
  std::memcpy(&bits, rest.data(), rest.size() < sizeof(bits) ? rest.size() : sizeof(bits));
  const int64_t value = static_cast<int64_t>(bits);
  char printed[32];
  std::snprintf(printed, sizeof(printed), "%lld", static_cast<long long>(value));
  Expect(text::FormatNumber(value) == printed, "FormatNumber", text, needle);
  Expect(text::ParseNumber(printed) == value, "ParseNumber of FormatNumber", text, needle);

  // CopyToBuffer writes exactly the copied bytes and the NUL, nothing beyond.
  const int64_t limit = static_cast<int64_t>(choice % 80) - 8;
  std::vector<char> buffer(96, '#');
  const int64_t copied = text::CopyToBuffer(buffer.data(), text, limit);
  const std::string_view c_text(text.data(), strnlen(text.data(), text.size()));
  const int64_t want = limit < 0 ? 0 : std::min<int64_t>(limit, c_text.size());
  Expect(copied == want && std::memcmp(buffer.data(), c_text.data(), want) == 0 &&
             buffer[static_cast<size_t>(want)] == '\0' &&
             buffer[static_cast<size_t>(want) + 1] == '#',
         "CopyToBuffer", text, needle);
  return 0;
}
