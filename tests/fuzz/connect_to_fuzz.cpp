// Fuzzes --connect-to's reader: the input is one entry as typed.
//
// What reads is written back the same: the entry written for libcurl from
// the rule read, read again, gives that rule. A rule sends a request for its
// own HOST and PORT (when they are given) to its own CONNECT-TO parts, and an
// empty part keeps the address's. What is refused is refused with the
// option's usage text, naming the entry as typed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessaly_host/net/connect_to.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzz::Expect;
using hostcli::ConnectToRule;

bool Same(const ConnectToRule& a, const ConnectToRule& b) {
  return a.host == b.host && a.port == b.port && a.connect_host == b.connect_host &&
         a.connect_port == b.connect_port;
}

void CheckRouting(const ConnectToRule& rule) {
  const std::string host = rule.host.empty() ? "any.example" : rule.host;
  const uint16_t port = rule.port == 0 ? 8080 : rule.port;
  std::string connect_host;
  uint16_t connect_port = 0;
  Expect(hostcli::ConnectTarget({rule}, host, port, &connect_host, &connect_port),
         "a rule does not match its own host and port");
  Expect(connect_host == (rule.connect_host.empty() ? host : rule.connect_host),
         "a rule sends the request to another host than its own");
  Expect(connect_port == (rule.connect_port == 0 ? port : rule.connect_port),
         "a rule sends the request to another port than its own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ConnectToRule rule;
  std::string problem;
  if (!hostcli::ParseConnectTo(text, &rule, &problem)) {
    Expect(problem.rfind("takes HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT, not \"" + text + "\"",
                         0) == 0,
           "a refusal without the usage text and the entry: " + problem);
    return 0;
  }
  const std::string written = hostcli::LibcurlConnectToEntry(rule);
  ConnectToRule again;
  Expect(hostcli::ParseConnectTo(written, &again, &problem),
         "the entry written for libcurl does not read: " + written + ": " + problem);
  Expect(Same(rule, again), "the entry written for libcurl reads as another rule: " + written);
  CheckRouting(rule);
  return 0;
}
