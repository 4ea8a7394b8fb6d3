// Where the pages of a run come from, and what is kept of each fetch: the
// fixture site or, with --http, the network. Every fetch is logged with its
// outcome (for --json, --verbose and the notes on links that gave no file),
// and the pages can be written out as a fixture site (--record).
#ifndef TESSALY_TESSALY_HOST_PAGES_PAGE_SOURCE_H
#define TESSALY_TESSALY_HOST_PAGES_PAGE_SOURCE_H

#include <string>
#include <vector>

#include "reference_host/reference_host.h"
#include "tessaly_host/net/fetch.h"
#include "tessaly_host/store/cookie_file.h"

namespace hostcli {

// One fetch the plug-in asked for, as its last try ended.
struct FetchRecord {
  std::string url;
  bool answered = false;  // a page came (perhaps an empty one)
  long status = 0;        // the HTTP status; 0 when unknown (the fixture site) or none came
  FetchFailure failure = FetchFailure::kNone;  // why no page came
  std::string error;                           // the same in words
  bool may_pass = false;  // it failed in a way that may pass later (fetch_policy.h)
  int tries = 1;          // 1, or more with --retry
  refhost::Page page;     // the page, when one came
};

// Where a run's pages come from and what is said of each fetch.
struct PageSourceSettings {
  bool http = false;     // from the network, else from refhost::Host().pages
  HttpSettings network;  // with http: how to fetch, and the cookies sent from the first fetch on
  int retries = 0;       // with http: how often a fetch that may pass is tried again
  bool verbose = false;  // each fetch described on standard error
  bool quiet = false;    // no word on the retries
  bool progress = true;  // with http: a progress line, where standard error is a terminal
};

// Serves the host's FetchPage from the site already loaded into
// refhost::Host().pages or, with `settings.http`, from the network. False,
// with `error` set, when the network cannot be readied.
bool StartPageSource(const PageSourceSettings& settings, std::string* error);
// Ends the fetches; with --http the cookies the session holds then go into
// `cookies` when it is not null. False, with `error` set, when they cannot be
// read.
bool StopPageSource(std::vector<Cookie>* cookies, std::string* error);

// Every fetch of the run so far, in order.
const std::vector<FetchRecord>& Fetches();

// "" or, when a fetch could not be finished (out of memory while a page was
// read), one line saying which: the run has failed, whatever the plug-in
// made of the page it did not get.
const std::string& PageSourceBroken();

// Writes each page fetched in the run, the first fetch of each address, into
// `folder` as a fixture site, its headers redacted (headers::RedactHeaders).
// False, with `error` set, when it cannot.
bool RecordPages(const std::string& folder, size_t* page_count, std::string* error);

// The version line's word on --http: "yes, libcurl ..." or "no ...".
std::string HttpFeature();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_PAGES_PAGE_SOURCE_H
