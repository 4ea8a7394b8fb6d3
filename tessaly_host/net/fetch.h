// What a fetch is, whichever fetcher makes it: its settings, each with its
// default, and what became of it.
#ifndef TESSALY_TESSALY_HOST_NET_FETCH_H
#define TESSALY_TESSALY_HOST_NET_FETCH_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/version.h"
#include "reference_host/input_files.h"
#include "tessaly_host/net/connect_to.h"
#include "tessaly_host/store/cookie_file.h"

namespace hostcli {

// What --timeout, --connect-timeout and --user-agent are unless given.
inline constexpr long kDefaultTimeoutSeconds = 30;
inline constexpr long kDefaultConnectTimeoutSeconds = 10;
inline constexpr char kDefaultUserAgent[] = "tessaly-host/" TESSALY_VERSION;

// Redirects followed from one address, by either fetcher and in a capture,
// before it counts as no page.
inline constexpr int kMaxRedirects = 10;

// Called now and then while a page arrives, from inside FetchOverHttp: the
// bytes received so far and the whole size, -1 while it is unknown.
using HttpProgress = void (*)(long long received, long long total);

struct HttpSettings {
  long timeout_seconds = kDefaultTimeoutSeconds;                 // for a whole transfer
  long connect_timeout_seconds = kDefaultConnectTimeoutSeconds;  // for the connection alone
  std::string user_agent = kDefaultUserAgent;                    // sent as User-Agent
  std::vector<ConnectToRule> connect_to;  // the first that matches an address counts
  std::string cacert;                     // "": SSL_CERT_FILE / SSL_CERT_DIR, else the default
  bool insecure = false;                  // no certificate check
  std::string proxy;                      // "": the environment's or the system's setting
  std::vector<Cookie> cookies;            // sent from the first fetch on (--cookies)
  HttpProgress progress = nullptr;        // nullptr: no reports
};

// Why a fetch gave no page.
enum class FetchFailure {
  kNone,          // a response came: a page, whatever its status
  kNoConnection,  // refused, unreachable, reset, or closed before the whole response came
  kNameNotFound,  // the server's or the proxy's name is not known
  kTimeout,       // the connect timeout or the transfer's timeout ran out
  kCertificate,   // the TLS handshake or the certificate check failed
  kTooLarge,      // the page is larger than refhost::kMaxInputBytes
  kOther,         // anything else: an address it cannot fetch, a broken response, ...
};

// What became of one fetch.
struct HttpOutcome {
  long status = 0;  // the last response's HTTP status; 0 when none came
  FetchFailure failure = FetchFailure::kNone;
  std::string error;              // the fetcher's words on the failure; "" when a page came
  long retry_after_seconds = -1;  // the last response's Retry-After from now; -1 when none
};

// Why a page larger than `max_bytes` was not taken, in the fetchers' words.
inline std::string PageTooLarge(uint64_t max_bytes = refhost::kMaxInputBytes) {
  return "the page is " + refhost::LargerThan(max_bytes);
}

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_NET_FETCH_H
