/*
 * Serves the host's page requests from loaded pages or the network, with retries, and keeps one
 * record per finished request. StartPageSource resets the log and the failure note, stores the
 * settings and installs ServePage as the host's callback; StopPageSource collects the cookies,
 * shuts the network down and removes it. A request that ends in an exception gets no record but
 * sets g_broken, which PageSourceBroken reports. Log and note both outlast StopPageSource, until
 * the next start.
 */
#include "tessaly_host/pages/page_source.h"

#include <chrono>
#include <exception>
#include <new>
#include <set>
#include <thread>
#include <utility>

#include "headers/redact.h"
#include "tessaly_host/net/fetch_policy.h"
#include "tessaly_host/net/fetcher.h"
#include "tessaly_host/ui/streams.h"

#if defined(TESSALY_HOST_HAVE_HTTP)
#include "platform/host_platform.h"
#include "tessaly_host/ui/progress_line.h"
#endif

namespace hostcli {

namespace {

// The run's settings, kept whole: the host calls ServePage with the address
// alone, so what it needs of them lives here from StartPageSource on.
PageSourceSettings g_settings;
std::vector<FetchRecord> g_fetches;
std::string g_broken;  // what ServePage could not finish, "" while it could

std::string DescribeFetch(const FetchRecord& fetch) {
  std::string text = "fetch: " + fetch.url + ": ";
  if (!fetch.answered) {
    text += "no page (" + fetch.error + ")";
    if (fetch.status != 0) text += ", HTTP " + std::to_string(fetch.status);
    return text;
  }
  if (fetch.status != 0) text += "HTTP " + std::to_string(fetch.status) + ", ";
  text += std::to_string(fetch.page.text.size()) + " bytes";
  if (!g_settings.http) text += " from the site";
  if (fetch.page.location != fetch.url) text += ", final address " + fetch.page.location;
  return text;
}

#if defined(TESSALY_HOST_HAVE_HTTP)
// One fetch from the network, tried again while it fails in a way that may
// pass and --retry allows.
void FetchWithRetries(const std::string& url, refhost::Page* page, FetchRecord* fetch) {
  // `retry` counts the tries already made, so with retries = 2 there are at most three, and
  // `tries` ends at 3. Each round overwrites the same record, which is why only the last outcome
  // is logged.
  for (int retry = 0;; ++retry) {
    HttpOutcome outcome;
    StartProgress(url);
    fetch->answered = FetchOverHttp(url, page, &outcome);
    EndProgress();
    fetch->tries = retry + 1;
    fetch->status = outcome.status;
    fetch->failure = outcome.failure;
    fetch->error = outcome.error;
    fetch->may_pass = MayPass(outcome.failure, outcome.status);
    // This rests on may_pass and not on `answered`: a page that came with a passing error status
    // is fetched again too, and if the retries run out it is served as it is.
    const bool again = fetch->may_pass && retry < g_settings.retries;
    std::string problem;
    if (!fetch->answered) {
      problem = fetch->error;
    } else if (fetch->may_pass) {
      problem = "HTTP " + std::to_string(fetch->status);
    }
    if (!again) {
      // Printed even with `quiet`, which silences only the notices of coming retries.
      if (!fetch->answered) WriteToStandardError("tessaly-host: " + url + ": " + problem + "\n");
      return;
    }
    // RetryWaitSeconds is given the number of the coming retry, counted from 1, and the wait the
    // outcome asked for.
    const long wait = RetryWaitSeconds(retry + 1, outcome.retry_after_seconds);
    if (!g_settings.quiet) {
      WriteToStandardError("tessaly-host: " + url + ": " + problem + "; trying again in " +
                           std::to_string(wait) + " s (retry " + std::to_string(retry + 1) +
                           " of " + std::to_string(g_settings.retries) + ")\n");
    }
    // The wait happens inside the plug-in's call, which does not return until the last try is
    // over.
    std::this_thread::sleep_for(std::chrono::seconds(wait));
  }
}
#endif

// A fetch that could not be finished is no page that did not come: the
// plug-in sees none, and the run fails with `cause`. The first one counts.
void NoteBroken(const std::string& url, const char* cause) {
  // Later failures leave the first cause in place.
  if (!g_broken.empty()) return;
  try {
    g_broken = "cannot fetch " + url + ": " + cause;
  } catch (...) {
    // Building the full message allocates and may itself throw when memory is short, so a fixed
    // text without the address stands in.
    g_broken = "cannot fetch a page: out of memory";
  }
}

// The host's page source. Nothing may be thrown from here: it runs inside
// the plug-in's call.
bool ServePage(const std::string& url, refhost::Page* page) {
  try {
    FetchRecord fetch;
    fetch.url = url;
#if defined(TESSALY_HOST_HAVE_HTTP)
    if (g_settings.http) FetchWithRetries(url, page, &fetch);
#endif
    if (!g_settings.http) {
      const auto known = refhost::Host().pages.find(url);
      fetch.answered = known != refhost::Host().pages.end();
      if (fetch.answered) {
        *page = known->second;
      } else {
        fetch.failure = FetchFailure::kOther;
        fetch.error = "not in the site";
      }
    }
    if (fetch.answered) fetch.page = *page;
    if (g_settings.verbose) WriteToStandardError(DescribeFetch(fetch) + "\n");
    // The record is stored as the last step, so an exception anywhere before it leaves the log
    // without this fetch.
    g_fetches.push_back(std::move(fetch));
    return g_fetches.back().answered;
  } catch (const std::bad_alloc&) {
    NoteBroken(url, "out of memory");
  } catch (const std::exception& failure) {
    NoteBroken(url, failure.what());
  } catch (...) {
    NoteBroken(url, "an unexpected failure");
  }
  return false;
}

}  // namespace

bool StartPageSource(const PageSourceSettings& settings, std::string* error) {
  g_fetches.clear();
  g_broken.clear();
  g_settings = settings;
#if defined(TESSALY_HOST_HAVE_HTTP)
  if (g_settings.http) {
    ProgressSettings progress;
    // Both must hold: the caller wants progress and standard error is a terminal. Otherwise no
    // callback is handed to the network code below.
    progress.shown = settings.progress && platform::StandardErrorIsTerminal();
    progress.escapes = TerminalTakesEscapes();
    SetUpProgress(progress);
    // A copy, because `settings` is const and the progress callback has to be added.
    HttpSettings network = settings.network;
    if (progress.shown) network.progress = &ReportProgress;
    if (!StartHttpSource(network, error)) return false;
  }
#else
  if (g_settings.http) {
    *error = "--http is not available in this build";
    return false;
  }
#endif
  refhost::Host().page_source = &ServePage;
  return true;
}

bool StopPageSource(std::vector<Cookie>* cookies, std::string* error) {
  bool kept = true;
#if defined(TESSALY_HOST_HAVE_HTTP)
  if (g_settings.http) {
    // The cookies are read while the session still exists, so this has to precede StopHttpSource.
    // A failure is only remembered in `kept`, so that the shutdown and the removal of the callback
    // still take place.
    if (cookies != nullptr) kept = SessionCookies(cookies, error);
    StopHttpSource();
  }
#else
  (void)cookies;
  (void)error;
#endif
  refhost::Host().page_source = nullptr;
  return kept;
}

const std::string& PageSourceBroken() { return g_broken; }

const std::vector<FetchRecord>& Fetches() { return g_fetches; }

// The count is set before the save, so `page_count` holds the number of pages chosen even when
// this returns false.
bool RecordPages(const std::string& folder, size_t* page_count, std::string* error) {
  std::vector<std::pair<std::string, refhost::Page>> pages;
  std::set<std::string> kept;
  for (const FetchRecord& fetch : g_fetches) {
    if (!fetch.answered || !kept.insert(fetch.url).second) continue;
    refhost::Page page = fetch.page;
    // Only the copy is redacted; the log keeps the headers as they were received.
    page.headers = headers::RedactHeaders(page.headers);
    pages.emplace_back(fetch.url, std::move(page));
  }
  *page_count = pages.size();
  std::string problem;
  if (!refhost::SaveSite(folder, pages, &problem)) {
    *error = "cannot record into " + folder + ": " + problem;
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
