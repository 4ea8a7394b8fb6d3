// Where the pages of a run come from, and what is kept of each fetch: the
// fixture site or, with --http, the network. Every fetch is logged with its
// outcome (for --json, --verbose and the notes on links that gave no file),
// and the pages can be written out as a fixture site (--record).
#ifndef TESSALY_TESSALY_HOST_PAGE_SOURCE_H
#define TESSALY_TESSALY_HOST_PAGE_SOURCE_H

#include <string>
#include <vector>

#include "reference_host/reference_host.h"
#include "tessaly_host/cli_options.h"

namespace hostcli {

struct FetchRecord {
  std::string url;
  bool answered = false;  // a page came (perhaps an empty one)
  long status = 0;        // the HTTP status; 0 when unknown (the fixture site) or none came
  std::string error;      // why no page came
  refhost::Page page;     // the page, when one came
};

// Serves the host's FetchPage from the site already loaded into
// refhost::Host().pages or, with --http, from the network. False, with
// `error` set, when the network cannot be readied.
bool StartPageSource(const Invocation& in, std::string* error);
void StopPageSource();

// Every fetch of the run so far, in order.
const std::vector<FetchRecord>& Fetches();

// Writes each page fetched in the run, the first fetch of each address, into
// `folder` as a fixture site, its headers redacted (headers::RedactHeaders).
// False, with `error` set, when it cannot.
bool RecordPages(const std::string& folder, size_t* page_count, std::string* error);

// The version line's word on --http: "yes, libcurl ..." or "no ...".
std::string HttpFeature();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_PAGE_SOURCE_H
