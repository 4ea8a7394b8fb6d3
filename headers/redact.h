// Response headers with the values that would hand a session or a login to
// whoever reads them replaced, for everything that shows or keeps headers:
// the plug-in's debug log and the command-line host's recordings.
#ifndef TESSALY_HEADERS_REDACT_H
#define TESSALY_HEADERS_REDACT_H

#include <string>
#include <string_view>

namespace headers {

// The headers whose values are secrets, as a server or a host names them
// (the names are matched in any letter case).
inline constexpr const char* kSecretHeaders[] = {"Set-Cookie", "Set-Cookie2", "Cookie",
                                                 "Authorization", "Proxy-Authorization"};

// What stands where a secret value was.
inline constexpr char kRedacted[] = "<redacted>";

// The header text with the values of the secret headers replaced by
// kRedacted: names in any case, with blanks before the colon or none; a line
// folded onto one of them (beginning with a blank or a tab) redacted behind
// its blanks; a line without a colon whose first word is one of them redacted
// whole. Every other byte, line ends included, stays.
std::string RedactHeaders(std::string_view headers);

}  // namespace headers

#endif  // TESSALY_HEADERS_REDACT_H
