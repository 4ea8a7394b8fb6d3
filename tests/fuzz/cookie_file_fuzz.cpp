// Fuzzes the cookies file (--cookies, --cookie-jar): the input is the text
// of a file.
//
// What reads is written back the same: the jar written from the cookies
// read, read again, gives those cookies, field by field, with no line
// skipped. A line that is no cookie is skipped with a warning naming it by
// its number: that line alone, where it stood (first, or after a comment
// line), is skipped for the same reason. A warning never shows a value: the same text with every
// line's value field (the seventh) replaced by a known secret warns without the secret.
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

// A skipped line is named by its number, and that line alone is skipped for
// the same reason, giving no cookie.
void CheckWarning(const std::string& text, const std::string& warning) {
  const size_t number = fuzz::LineNumberIn(warning, "line ");
  const size_t start = fuzz::LineStart(text, number);
  Expect(start != std::string::npos, "a warning names no line of the file: " + warning);
  const size_t end = text.find('\n', start);
  const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
  const size_t blank = warning.find(' ', 5);
  const std::string why = blank == std::string::npos ? std::string() : warning.substr(blank);
  // Alone, where it stood: the first line alone, any other after a comment
  // line, as a byte order mark is skipped at a file's start only.
  const bool first = number == 1;
  std::vector<Cookie> cookies;
  std::vector<std::string> again;
  Expect(!hostcli::ParseCookies(first ? line : "#\n" + line, &cookies, &again),
         "the line named reads alone");
  Expect(cookies.empty(), "the line named gives a cookie alone");
  Expect(again.size() == 1 && again[0] == (first ? "line 1" : "line 2") + why,
         "the line named alone is skipped otherwise: " + warning);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<Cookie> cookies;
  std::vector<std::string> warnings;
  const bool whole = hostcli::ParseCookies(text, &cookies, &warnings);
  Expect(whole == warnings.empty(), "the file reads whole, yet a line was skipped, or not");
  for (const std::string& warning : warnings) CheckWarning(text, warning);
  if (!warnings.empty()) {
    std::vector<Cookie> ignored;
    std::vector<std::string> secret_warnings;
    hostcli::ParseCookies(WithSecretValues(text), &ignored, &secret_warnings);
    for (const std::string& warning : secret_warnings) {
      Expect(warning.find(kSecret) == std::string::npos, "a warning shows a cookie's value");
    }
  }
  const std::string written = hostcli::FormatCookies(cookies);
  std::vector<Cookie> again;
  std::vector<std::string> problems;
  Expect(hostcli::ParseCookies(written, &again, &problems),
         "the jar written has a line that does not read: " +
             (problems.empty() ? std::string() : problems[0]));
  Expect(again.size() == cookies.size(), "the jar written holds another number of cookies");
  for (size_t i = 0; i < cookies.size() && i < again.size(); ++i) {
    Expect(Same(again[i], cookies[i]),
           "cookie " + std::to_string(i + 1) +
               " comes back otherwise: " + hostcli::CookieLine(cookies[i]));
  }
  return 0;
}
