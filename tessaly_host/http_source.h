// Pages from the network for tessaly-host --http, through libcurl: one
// handle for the run, so that its in-memory cookie engine sends back what a
// response set, as a browser would; redirects followed, the final address as
// the page's location, the last response's header lines as its headers.
// Built only where libcurl is found.
#ifndef TESSALY_TESSALY_HOST_HTTP_SOURCE_H
#define TESSALY_TESSALY_HOST_HTTP_SOURCE_H

#include <string>
#include <vector>

#include "reference_host/reference_host.h"
#include "tessaly_host/cli_options.h"

namespace hostcli {

struct HttpSettings {
  long timeout_seconds = kDefaultTimeoutSeconds;  // for a whole transfer
  std::string user_agent;                         // sent as User-Agent
  std::vector<std::string> connect_to;            // HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT
  std::string cacert;          // "": SSL_CERT_FILE / SSL_CERT_DIR, else libcurl's own
  bool insecure = false;       // no certificate check
  std::string proxy;           // "": libcurl's default
  bool show_progress = false;  // a progress line on standard error (a terminal)
};

// What became of one fetch.
struct HttpOutcome {
  long status = 0;    // the last response's HTTP status; 0 when none came
  std::string error;  // why there is no page; "" when there is one
};

// Readies libcurl for the fetches of this run. False, with `error` set, when
// it cannot.
bool StartHttpSource(const HttpSettings& settings, std::string* error);
void StopHttpSource();

// Fetches `url` into `page`. A response of any status is a page (the site
// tells a missing page by its text); a transfer that fails, or a body larger
// than refhost::kMaxInputBytes, is none.
bool FetchOverHttp(const std::string& url, refhost::Page* page, HttpOutcome* outcome);

// libcurl's version and its TLS library, e.g. "libcurl 7.88.1 (OpenSSL/3.0.2)".
std::string HttpLibraryVersion();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_HTTP_SOURCE_H
