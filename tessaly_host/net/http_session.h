// What a fetcher on a plain HTTP library does around each exchange, where
// the library leaves it to its caller (WinHTTP, in the Windows build): the
// cookie engine and the decoding of a compressed page, beside the addresses
// (web_address.h), --connect-to (connect_to.h) and the header lines
// (header_lines.h) that every fetcher shares. The same rules as the native
// fetcher's library, so that both builds give the same pages.
#ifndef TESSALY_TESSALY_HOST_NET_HTTP_SESSION_H
#define TESSALY_TESSALY_HOST_NET_HTTP_SESSION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessaly_host/net/web_address.h"
#include "tessaly_host/store/cookie_file.h"

namespace hostcli {

// An HTTP date as seconds since 1970; false when the text is none.
using DateReader = bool (*)(const std::string& text, int64_t* seconds_since_1970);

// The cookies of a run. Takes the Set-Cookie lines of a response from
// `address` (RFC 6265: Domain, Path, Expires, Max-Age, Secure, HttpOnly; a
// Domain that does not cover the host, and a Secure cookie from a plain
// address, are refused; an expiry in the past removes the cookie).
void KeepCookies(const WebAddress& address, const std::vector<std::string>& set_cookie_values,
                 int64_t now, DateReader read_date, std::vector<Cookie>* jar);

// The Cookie header value for a request to `address` ("" for none): the
// jar's cookies for its host, path and scheme that have not expired, those
// with the longer path first.
std::string CookieHeaderFor(const WebAddress& address, const std::vector<Cookie>& jar, int64_t now);

// The jar's cookies that have not expired.
std::vector<Cookie> LiveCookies(const std::vector<Cookie>& jar, int64_t now);

// The encodings this build decodes, for Accept-Encoding.
extern const char kAcceptedEncodings[];

// Undoes the Content-Encoding `encodings` (the header's values, in the order
// applied) on `body`. False, with `error` set, for an encoding this build
// does not decode, broken data, or a page larger than `max_bytes`.
bool DecodeContent(const std::vector<std::string>& encodings, size_t max_bytes, std::string* body,
                   std::string* error, bool* too_large);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_NET_HTTP_SESSION_H
