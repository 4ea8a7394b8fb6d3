// --connect-to: a request for HOST:PORT is sent to CONNECT-TO-HOST:CONNECT-TO-PORT
// instead, as libcurl's option of that name does. Read once from the command
// line into rules; both fetchers go by the rules.
#ifndef TESSALY_TESSALY_HOST_NET_CONNECT_TO_H
#define TESSALY_TESSALY_HOST_NET_CONNECT_TO_H

#include <cstdint>
#include <string>
#include <vector>

namespace hostcli {

// One HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT entry. A part given empty is
// kept empty: for HOST and PORT it matches any, for the others it keeps the
// address's own.
struct ConnectToRule {
  std::string host;           // as given; an IPv6 address in its brackets; "": any host
  uint16_t port = 0;          // 0: any port
  std::string connect_host;   // as given; "": the address's host
  uint16_t connect_port = 0;  // 0: the address's port
};

// Reads `text` into `rule`. False, with `problem` the option's usage error
// (without the option's name), when it is no entry: four parts split at ":",
// each may be empty, a host may be an IPv6 address in brackets, a port is a
// number from 1 to 65535. CONNECT-TO-HOST and CONNECT-TO-PORT may not both
// be empty: that entry would change nothing.
bool ParseConnectTo(const std::string& text, ConnectToRule* rule, std::string* problem);

// Where a request for `host` (lower case) and `port` goes: by the first of
// `rules` whose HOST and PORT match, its empty parts keeping the address's.
// False when no rule matches.
bool ConnectTarget(const std::vector<ConnectToRule>& rules, const std::string& host, uint16_t port,
                   std::string* connect_host, uint16_t* connect_port);

// `rule` as libcurl's CURLOPT_CONNECT_TO list takes an entry.
std::string LibcurlConnectToEntry(const ConnectToRule& rule);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_NET_CONNECT_TO_H
