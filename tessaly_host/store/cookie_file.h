// The cookies of --cookies and --cookie-jar, in the cookies.txt format that
// browsers export and command-line fetchers read: one cookie a line, seven
// fields split by tabs (domain, include-subdomains TRUE/FALSE, path, secure
// TRUE/FALSE, expiry in seconds since 1970 or 0 for a session cookie, name,
// value); "#HttpOnly_" before the domain marks an HTTP-only cookie; other
// lines starting with "#", and blank lines, are comments. A leading UTF-8
// byte-order mark, as Windows editors write, is skipped.
//
// A cookie's value is never shown: no message here quotes a line.
#ifndef TESSALY_TESSALY_HOST_STORE_COOKIE_FILE_H
#define TESSALY_TESSALY_HOST_STORE_COOKIE_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace hostcli {

struct Cookie {
  std::string domain;  // without a leading "." (include_subdomains says so)
  bool include_subdomains = false;
  std::string path = "/";
  bool secure = false;
  bool http_only = false;
  int64_t expires = 0;  // seconds since 1970; 0: for this session only
  std::string name;
  std::string value;
};

// Reads the text of a cookies file: every line that is a cookie. A line
// that is none, or that holds a control character (which would break the
// Cookie header a request sends), is skipped, with one warning in
// `warnings` naming the line and what is wrong with it (never its value).
// True when no line was skipped.
bool ParseCookies(const std::string& text, std::vector<Cookie>* cookies,
                  std::vector<std::string>* warnings);

// The text of a cookies file holding `cookies`, with the format's header line.
std::string FormatCookies(const std::vector<Cookie>& cookies);

// One cookie as a line of the file, without its line end; a cookie that
// ParseCookies gave reads back the same from it.
std::string CookieLine(const Cookie& cookie);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_STORE_COOKIE_FILE_H
