/*
 * Answers the host's page requests through a callback and logs each finished one, from pages
 * already in memory or over HTTP. StartPageSource empties the log, copies the run's options into
 * file-level state and installs ServePage, which then reads that state on each call because the
 * host passes it only an address. StopPageSource removes the callback but leaves the log, so
 * Fetches and RecordPages still work after it.
 */
#include "tessaly_host/page_source.h"

#include <set>
#include <utility>

#include "headers/redact.h"
#include "tessaly_host/streams.h"

#if defined(TESSALY_HOST_HAVE_HTTP)
#include "platform/host_platform.h"
#include "tessaly_host/http_source.h"
#endif

namespace hostcli {

namespace {

std::vector<FetchRecord> g_fetches;
bool g_http = false;
bool g_verbose = false;

// Gives, for example, "fetch: A: HTTP 200, 512 bytes, final address B" for a redirected page. A
// status of 0 is left out.
std::string DescribeFetch(const FetchRecord& fetch) {
  std::string text = "fetch: " + fetch.url + ": ";
  if (!fetch.answered) {
    text += "no page (" + fetch.error + ")";
    if (fetch.status != 0) text += ", HTTP " + std::to_string(fetch.status);
    return text;
  }
  if (fetch.status != 0) text += "HTTP " + std::to_string(fetch.status) + ", ";
  text += std::to_string(fetch.page.text.size()) + " bytes";
  if (!g_http) text += " from the site";
  if (fetch.page.location != fetch.url) text += ", final address " + fetch.page.location;
  return text;
}

// The host's page source. Nothing may be thrown from here: it runs inside
// the plug-in's call.
bool ServePage(const std::string& url, refhost::Page* page) {
  try {
    FetchRecord fetch;
    fetch.url = url;
#if defined(TESSALY_HOST_HAVE_HTTP)
    if (g_http) {
      HttpOutcome outcome;
      fetch.answered = FetchOverHttp(url, page, &outcome);
      fetch.status = outcome.status;
      fetch.error = outcome.error;
      if (!fetch.answered) WriteToStandardError("tessaly-host: " + url + ": " + fetch.error + "\n");
    }
#endif
    if (!g_http) {
      const auto known = refhost::Host().pages.find(url);
      fetch.answered = known != refhost::Host().pages.end();
      if (fetch.answered) {
        *page = known->second;
      } else {
        fetch.error = "not in the site";
      }
    }
    // The log takes its own copy, since `page` belongs to the caller.
    if (fetch.answered) fetch.page = *page;
    if (g_verbose) WriteToStandardError(DescribeFetch(fetch) + "\n");
    g_fetches.push_back(std::move(fetch));
    // `fetch` has been moved from by now, so the result is read from the stored record.
    return g_fetches.back().answered;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool StartPageSource(const Invocation& in, std::string* error) {
  g_fetches.clear();
  g_http = in.http;
  g_verbose = in.verbose;
#if defined(TESSALY_HOST_HAVE_HTTP)
  if (g_http) {
    HttpSettings settings;
    settings.timeout_seconds = in.timeout_seconds;
    settings.user_agent = in.user_agent.empty() ? std::string(kDefaultUserAgent) : in.user_agent;
    settings.connect_to = in.connect_to;
    settings.cacert = in.cacert;
    settings.insecure = in.insecure;
    settings.proxy = in.proxy;
    settings.show_progress = platform::StandardErrorIsTerminal();
    // Failing here leaves the host's page_source as it was, since ServePage is installed only once
    // the network is ready.
    if (!StartHttpSource(settings, error)) return false;
  }
#else
  if (g_http) {
    *error = "--http is not available in this build";
    return false;
  }
#endif
  refhost::Host().page_source = &ServePage;
  return true;
}

void StopPageSource() {
#if defined(TESSALY_HOST_HAVE_HTTP)
  if (g_http) StopHttpSource();
#endif
  refhost::Host().page_source = nullptr;
}

// The reference is to the live log: a later fetch may move its elements, and the next
// StartPageSource empties it.
const std::vector<FetchRecord>& Fetches() { return g_fetches; }

bool RecordPages(const std::string& folder, size_t* page_count, std::string* error) {
  std::vector<std::pair<std::string, refhost::Page>> pages;
  std::set<std::string> kept;
  for (const FetchRecord& fetch : g_fetches) {
    // The test for an answer comes first, so a failed fetch does not use up its address: A failed,
    // A answered, B answered, A answered gives two pages, A from its second fetch.
    if (!fetch.answered || !kept.insert(fetch.url).second) continue;
    refhost::Page page = fetch.page;
    page.headers = headers::RedactHeaders(page.headers);
    pages.emplace_back(fetch.url, std::move(page));
  }
  *page_count = pages.size();
  std::string problem;
  if (!refhost::SaveSite(folder, pages, &problem)) {
    *error = "the recording in " + folder + " is not complete: " + problem;
    return false;
  }
  return true;
}

std::string HttpFeature() {
#if defined(TESSALY_HOST_HAVE_HTTP)
  return "yes, " + HttpLibraryVersion();
#else
  return "no (built without libcurl)";
#endif
}

}  // namespace hostcli
