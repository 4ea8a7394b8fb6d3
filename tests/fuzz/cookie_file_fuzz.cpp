// Fuzzes the cookies file (--cookies, --cookie-jar): the input is the text
// of a file.
//
// What reads is written back the same: the jar written from the cookies
// read, read again, gives those cookies, field by field. What is refused is
// refused at the line that is no cookie, named by its number: the lines
// before it read, and that line alone is refused for the same reason. The
// message never shows a value: the same text with every line's value field
// (the seventh) replaced by a known secret is refused without the secret.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessaly_host/store/cookie_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzz::Expect;
using hostcli::Cookie;

constexpr char kSecret[] = "zq8SECRETq8z";

bool Same(const Cookie& a, const Cookie& b) {
  return a.domain == b.domain && a.include_subdomains == b.include_subdomains && a.path == b.path &&
         a.secure == b.secure && a.http_only == b.http_only && a.expires == b.expires &&
         a.name == b.name && a.value == b.value;
}

// `text` with the seventh tab-separated field of every line, where there is
// one, replaced by the secret.
std::string WithSecretValues(const std::string& text) {
  std::string out;
  size_t tabs = 0;
  bool in_value = false;
  for (char c : text) {
    if (c == '\n') {
      if (in_value) out += kSecret;
      tabs = 0;
      in_value = false;
      out += c;
      continue;
    }
    if (in_value && c != '\t' && c != '\r') continue;
    if (c == '\t' || c == '\r') {
      if (in_value) out += kSecret;
      in_value = false;
      if (c == '\t' && ++tabs == 6) in_value = true;
    }
    out += c;
  }
  if (in_value) out += kSecret;
  return out;
}

void CheckRefusal(const std::string& text, const std::string& error) {
  const size_t number = fuzz::LineNumberIn(error, "line ");
  const size_t start = fuzz::LineStart(text, number);
  Expect(start != std::string::npos, "a refusal names no line of the file: " + error);
  const size_t end = text.find('\n', start);
  const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
  const size_t blank = error.find(' ', 5);
  const std::string why = blank == std::string::npos ? std::string() : error.substr(blank);
  std::vector<Cookie> cookies;
  std::string again;
  Expect(hostcli::ParseCookies(text.substr(0, start), &cookies, &again),
         "the lines before the line named are refused too: " + again);
  Expect(!hostcli::ParseCookies(line, &cookies, &again), "the line named reads alone");
  Expect(again == "line 1" + why, "the line named alone is refused otherwise: " + again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<Cookie> cookies;
  std::string error;
  if (!hostcli::ParseCookies(text, &cookies, &error)) {
    CheckRefusal(text, error);
    std::vector<Cookie> ignored;
    std::string secret_error;
    if (!hostcli::ParseCookies(WithSecretValues(text), &ignored, &secret_error)) {
      Expect(secret_error.find(kSecret) == std::string::npos, "a refusal shows a cookie's value");
    }
    return 0;
  }
  const std::string written = hostcli::FormatCookies(cookies);
  std::vector<Cookie> again;
  Expect(hostcli::ParseCookies(written, &again, &error), "the jar written is refused: " + error);
  Expect(again.size() == cookies.size(), "the jar written holds another number of cookies");
  for (size_t i = 0; i < cookies.size(); ++i) {
    Expect(Same(again[i], cookies[i]),
           "cookie " + std::to_string(i + 1) +
               " comes back otherwise: " + hostcli::CookieLine(cookies[i]));
    Expect(hostcli::CookieLine(cookies[i]).find('\n') == std::string::npos,
           "a cookie's line holds a line break");
  }
  return 0;
}
