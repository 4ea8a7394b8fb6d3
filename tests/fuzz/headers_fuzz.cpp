// Fuzzes the debug header line: header lists made from the input, where a
// known secret stands as the value of a redacted header in every shape a
// host or a server may give it (any letter case, blanks before the colon, a
// folded continuation line, no colon at all, a colon further on) between
// ordinary headers and lines of any bytes. The secret in the output is a
// finding; so is an ordinary header that does not come out as it went in, or
// a line that goes missing. The header text lies in an allocation of exactly
// its size, so that the sanitizers see a read past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "headers/redact.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzz::Expect;

constexpr char kSecret[] = "zq8SECRETq8z";

const char* const kSecretNames[] = {"Set-Cookie", "Set-Cookie2", "Cookie", "Authorization",
                                    "Proxy-Authorization"};
// Names that merely look alike stay as they are.
const char* const kOrdinaryNames[] = {"Content-Type", "X-Cookie-Hint", "Set-Cookie3",
                                      "Cookies",      "Location",      "Authorization-Info",
                                      "X-Set-Cookie", "Cache-Control", "HTTP/1.1 200 OK"};
const char* const kLineEnds[] = {"\r\n", "\n", "\r", "\r\n\r\n"};

struct Line {
  std::string text;
  bool ordinary;                // must come out unchanged
  uint8_t line_end_before = 0;  // which line end comes before it
};

// A few bytes of the input for inside a value: no line end and no NUL, as a
// header value never holds them, and never the secret itself.
std::string ValueBytes(fuzz::Input* input) {
  std::string value;
  const size_t length = input->Byte() % 24;
  for (size_t i = 0; i < length; ++i) {
    const char c = static_cast<char>(input->Byte());
    if (c != '\r' && c != '\n' && c != '\0') value.push_back(c);
  }
  return value.find(kSecret) == std::string::npos ? value : "v";
}

// A secret name in the letter case the input picks.
std::string SecretName(fuzz::Input* input) {
  std::string name = kSecretNames[input->Byte() % 5];
  const uint8_t cases = input->Byte();
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((cases >> (i % 8)) & 1) {
      if (c >= 'a' && c <= 'z') name[i] = static_cast<char>(c - 0x20);
      if (c >= 'A' && c <= 'Z') name[i] = static_cast<char>(c + 0x20);
    }
  }
  return name;
}

// The secret header in one of its shapes, as one line or a line and its folds.
std::vector<Line> SecretHeader(fuzz::Input* input) {
  const std::string name = SecretName(input);
  const uint8_t shape = input->Byte();
  const std::string around = ValueBytes(input);
  const std::string fold = (shape & 0x80) ? "\t" : " ";
  const std::string secret =
      around.substr(0, around.size() / 2) + kSecret + around.substr(around.size() / 2);
  switch (shape % 11) {
    case 0:
      return {{name + ": " + secret, false}};
    case 1:
      return {{name + ":" + secret, false}};
    case 2:
      return {{name + "   :  " + secret, false}};
    case 3:
      return {{name + "\t:" + secret, false}};
    case 4:  // folded once
      return {{name + ": a=b;", false}, {fold + "c=" + secret, false}};
    case 5:  // folded twice, the secret in the last fold
      return {{name + ": a", false}, {fold + "b", false}, {fold + fold + secret, false}};
    case 6:  // no colon
      return {{name + " " + secret, false}};
    case 7:  // no colon, no blank
      return {{name + (shape & 0x40 ? "=" : ";") + secret, false}};
    case 8:  // no colon after the name, one further on
      return {{name + " " + secret + "; expires=Mon, 01 Jan 2024 10:00:00 GMT", false}};
    case 9:  // an empty value, the secret on the fold
      return {{name + ":", false}, {fold + secret, false}};
    default:  // the name alone, maybe with blanks after it
      return {{name + std::string(shape >> 6, ' '), false}};
  }
}

// A line of any bytes but line ends; never empty.
Line AnyLine(fuzz::Input* input) {
  std::string text = ValueBytes(input);
  if (text.empty()) text = "x";
  return {text, false};
}

Line OrdinaryHeader(fuzz::Input* input) {
  return {std::string(kOrdinaryNames[input->Byte() % 9]) + ": " + ValueBytes(input), true};
}

// The lines of a header text, split at every run of CR and LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = text.find_first_not_of("\r\n", end);
    if (start == std::string::npos) break;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  std::vector<Line> lines;
  while (input.size > 0 && lines.size() < 64) {
    const uint8_t kind = input.Byte();
    std::vector<Line> added;
    if (kind % 3 == 0) {
      added = SecretHeader(&input);
    } else if (kind % 3 == 1) {
      added.push_back(OrdinaryHeader(&input));
    } else {
      added.push_back(AnyLine(&input));
    }
    for (Line& line : added) {
      line.line_end_before = static_cast<uint8_t>(input.Byte() >> 1);
      lines.push_back(line);
    }
  }
  std::string headers;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) headers += kLineEnds[lines[i].line_end_before % 4];
    headers += lines[i].text;
  }

  const auto exact = std::make_unique<char[]>(headers.size());
  std::memcpy(exact.get(), headers.data(), headers.size());
  const std::string logged = headers::RedactHeaders(std::string_view(exact.get(), headers.size()));
  Expect(logged.find(kSecret) == std::string::npos, "the secret reached the log");
  const std::vector<std::string> out = LinesOf(logged);
  Expect(out.size() == lines.size(), "a header line went missing or was split");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].ordinary) Expect(out[i] == lines[i].text, "an ordinary header was changed");
  }
  return 0;
}
