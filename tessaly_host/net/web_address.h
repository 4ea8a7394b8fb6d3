// Web addresses: an http:// or https:// address in its parts, and a
// reference read against the address it came from (RFC 3986, section 5),
// for the fetchers, the session and the HTTP Archive reader alike.
#ifndef TESSALY_TESSALY_HOST_NET_WEB_ADDRESS_H
#define TESSALY_TESSALY_HOST_NET_WEB_ADDRESS_H

#include <cstdint>
#include <string>

namespace hostcli {

// An http:// or https:// address in its parts.
struct WebAddress {
  bool secure = false;  // https
  std::string host;     // lower case; an IPv6 address in its brackets
  uint16_t port = 0;    // given, or the scheme's
  std::string path;     // from its "/" up to the query; "/" when none was given
  std::string query;    // with its "?"; "" when none
};

// False when `url` is no http:// or https:// address with a host.
bool SplitWebAddress(const std::string& url, WebAddress* address);

// The address a redirect's `reference` names (a Location header, a capture's
// redirect), read against the address `base` it came from (RFC 3986,
// section 5), without a fragment.
std::string ResolveReference(const std::string& base, const std::string& reference);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_NET_WEB_ADDRESS_H
