#include "tessaly_host/store/cookie_file.h"

#include <climits>
#include <cstddef>
#include <string_view>

#include "tessaly_host/kit/strings.h"

namespace hostcli {

namespace {

constexpr char kHttpOnlyMark[] = "#HttpOnly_";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kHeader[] =
    "# Netscape HTTP Cookie File\n"
    "# Written by tessaly-host. The values are secrets: keep this file to yourself.\n"
    "\n";

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// TRUE or FALSE, in any case.
bool ReadFlag(std::string_view field, bool* flag) {
  const bool is_true = SameIgnoringAsciiCase(field, "TRUE");
  if (!is_true && !SameIgnoringAsciiCase(field, "FALSE")) return false;
  *flag = is_true;
  return true;
}

// Seconds since 1970: digits only, at most 18 of them, the bound the file
// has always had.
bool ReadExpiry(std::string_view field, int64_t* expires) {
  long long value = 0;
  if (!IsDigits(field) || field.size() > 18 || !ReadWholeNumber(field, 0, LLONG_MAX, &value)) {
    return false;
  }
  *expires = value;
  return true;
}

// Why `line` is no cookie ("" when it is one), which it then gives.
std::string ReadCookieLine(std::string line, Cookie* cookie) {
  *cookie = Cookie();
  if (HoldsControlCharacter(line)) return "holds a control character";
  if (StartsWith(line, kHttpOnlyMark)) {
    cookie->http_only = true;
    line.erase(0, sizeof(kHttpOnlyMark) - 1);
  }
  const std::vector<std::string_view> fields = SplitAt(line, '\t');
  // Six fields: a cookie with an empty value, as writers leave it.
  if (fields.size() != 6 && fields.size() != 7) {
    return "has " + std::to_string(fields.size()) +
           " fields split by tabs, not 7 (domain, subdomains, path, secure, expiry, name, value)";
  }
  cookie->domain = std::string(fields[0]);
  if (StartsWith(cookie->domain, ".")) cookie->domain.erase(0, 1);
  if (cookie->domain.empty()) return "has no domain";
  // Written back, such a domain would read as another, or as a comment.
  if (cookie->domain[0] == '.' || cookie->domain[0] == '#') {
    return "has a domain that starts with " + cookie->domain.substr(0, 1);
  }
  if (!ReadFlag(fields[1], &cookie->include_subdomains)) {
    return "has neither TRUE nor FALSE in its second field (subdomains)";
  }
  cookie->path = std::string(fields[2]);
  if (cookie->path.empty() || cookie->path[0] != '/')
    return "has a path that does not start with /";
  if (!ReadFlag(fields[3], &cookie->secure)) {
    return "has neither TRUE nor FALSE in its fourth field (secure)";
  }
  if (!ReadExpiry(fields[4], &cookie->expires)) {
    return "has no number of seconds in its fifth field (expiry)";
  }
  cookie->name = std::string(fields[5]);
  if (cookie->name.empty()) return "has no name";
  if (fields.size() == 7) cookie->value = std::string(fields[6]);
  return std::string();
}

}  // namespace

bool ParseCookies(const std::string& text, std::vector<Cookie>* cookies,
                  std::vector<std::string>* warnings) {
  cookies->clear();
  warnings->clear();
  std::string_view rest(text);
  if (rest.substr(0, sizeof(kByteOrderMark) - 1) == kByteOrderMark) {
    rest.remove_prefix(sizeof(kByteOrderMark) - 1);
  }
  // A text ending in a line end gives one empty part more, skipped as blank.
  const std::vector<std::string_view> lines = SplitAt(rest, '\n');
  for (size_t number = 1; number <= lines.size(); ++number) {
    std::string line(lines[number - 1]);
    // Every CR at the end belongs to the line end: a file copied between
    // systems may end its lines in CR CR LF.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (TrimBlanks(line).empty()) continue;
    if (line[0] == '#' && !StartsWith(line, kHttpOnlyMark)) continue;
    Cookie cookie;
    const std::string problem = ReadCookieLine(line, &cookie);
    if (!problem.empty()) {
      warnings->push_back("line " + std::to_string(number) + " " + problem);
      continue;
    }
    cookies->push_back(cookie);
  }
  return warnings->empty();
}

std::string CookieLine(const Cookie& cookie) {
  return std::string(cookie.http_only ? kHttpOnlyMark : "") +
         (cookie.include_subdomains ? "." : "") + cookie.domain + "\t" +
         (cookie.include_subdomains ? "TRUE" : "FALSE") + "\t" + cookie.path + "\t" +
         (cookie.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie.expires) + "\t" +
         cookie.name + "\t" + cookie.value;
}

std::string FormatCookies(const std::vector<Cookie>& cookies) {
  std::string text = kHeader;
  for (const Cookie& cookie : cookies) text += CookieLine(cookie) + "\n";
  return text;
}

}  // namespace hostcli
