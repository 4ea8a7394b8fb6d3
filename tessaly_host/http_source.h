// Pages from the network for tessaly-host --http, through libcurl: redirects
// followed, the final address as the page's location, the last response's
// header lines as its headers. Built only where libcurl is found.
#ifndef TESSALY_TESSALY_HOST_HTTP_SOURCE_H
#define TESSALY_TESSALY_HOST_HTTP_SOURCE_H

#include <string>
#include <vector>

#include "reference_host/reference_host.h"

namespace hostcli {

struct HttpSettings {
  long timeout_seconds = 30;            // for a whole transfer
  std::string user_agent;               // sent as User-Agent
  std::vector<std::string> connect_to;  // HOST:PORT:ADDR:PORT, as libcurl takes them
};

// Readies libcurl for the fetches of this run. False, with `error` set, when
// it cannot.
bool StartHttpSource(const HttpSettings& settings, std::string* error);
void StopHttpSource();

// The reference host's page source: fetches `url` into `page`. A response of
// any status is a page (the site tells a missing page by its text); a
// transfer that fails is none, and is reported on standard error.
bool FetchOverHttp(const std::string& url, refhost::Page* page);

// True when some fetch of this run failed.
bool HttpFetchFailed();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_HTTP_SOURCE_H
