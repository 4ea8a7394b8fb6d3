#include "tessaly_host/net/connect_to.h"

#include "tessaly_host/kit/strings.h"

namespace hostcli {

namespace {

// Splits off one host part of an entry at `*at`: up to the next ":", or a
// bracketed IPv6 address. False when a bracket is not closed.
bool TakeHost(const std::string& text, size_t* at, std::string* host) {
  size_t end = 0;
  if (*at < text.size() && text[*at] == '[') {
    end = text.find(']', *at);
    if (end == std::string::npos) return false;
    ++end;
  } else {
    end = text.find(':', *at);
    if (end == std::string::npos) end = text.size();
  }
  *host = text.substr(*at, end - *at);
  *at = end;
  return true;
}

// `text` from `*at` on up to the next ":" (or the end), and past it.
std::string TakePart(const std::string& text, size_t* at, bool* ended_with_colon) {
  const size_t end = text.find(':', *at);
  const std::string part = text.substr(*at, end == std::string::npos ? end : end - *at);
  *ended_with_colon = end != std::string::npos;
  *at = end == std::string::npos ? text.size() : end + 1;
  return part;
}

// A port part: empty (0), or digits, twelve at most, for 1 to 65535.
bool ReadPort(const std::string& text, uint16_t* port) {
  long long number = 0;
  if (!text.empty() &&
      (text.size() > 12 || !IsDigits(text) || !ReadWholeNumber(text, 1, 65535, &number))) {
    return false;
  }
  *port = static_cast<uint16_t>(number);
  return true;
}

}  // namespace

bool ParseConnectTo(const std::string& text, ConnectToRule* rule, std::string* problem) {
  const std::string shape = "takes HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT, not \"" + text + "\"";
  ConnectToRule parsed;
  size_t at = 0;
  bool colon = false;
  if (!TakeHost(text, &at, &parsed.host) || at >= text.size() || text[at] != ':') {
    *problem = shape;
    return false;
  }
  ++at;
  const std::string port = TakePart(text, &at, &colon);
  if (!colon || !TakeHost(text, &at, &parsed.connect_host) || at >= text.size() ||
      text[at] != ':') {
    *problem = shape;
    return false;
  }
  ++at;
  const std::string connect_port = TakePart(text, &at, &colon);
  if (colon) {
    *problem = shape;
    return false;
  }
  if (!ReadPort(port, &parsed.port) || !ReadPort(connect_port, &parsed.connect_port)) {
    *problem = shape + ": a port is a number from 1 to 65535";
    return false;
  }
  if (parsed.host == "[]" || parsed.connect_host == "[]") {
    *problem = shape + ": an IPv6 address goes between [ and ]";
    return false;
  }
  // Empty, both keep the address's own: the rule would send the request
  // where it goes anyway, by the name service, which is never what was meant.
  if (parsed.connect_host.empty() && parsed.connect_port == 0) {
    *problem = shape + ": it needs a CONNECT-TO-HOST, a CONNECT-TO-PORT or both";
    return false;
  }
  *rule = parsed;
  return true;
}

bool ConnectTarget(const std::vector<ConnectToRule>& rules, const std::string& host, uint16_t port,
                   std::string* connect_host, uint16_t* connect_port) {
  for (const ConnectToRule& rule : rules) {
    if (!rule.host.empty() && !SameIgnoringAsciiCase(rule.host, host)) continue;
    if (rule.port != 0 && rule.port != port) continue;
    *connect_host = rule.connect_host.empty() ? host : rule.connect_host;
    *connect_port = rule.connect_port == 0 ? port : rule.connect_port;
    return true;
  }
  return false;
}

std::string LibcurlConnectToEntry(const ConnectToRule& rule) {
  const auto port_text = [](uint16_t port) {
    return port == 0 ? std::string() : std::to_string(port);
  };
  return rule.host + ":" + port_text(rule.port) + ":" + rule.connect_host + ":" +
         port_text(rule.connect_port);
}

}  // namespace hostcli
