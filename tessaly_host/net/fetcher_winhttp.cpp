// The fetcher of the Windows build (fetcher.h), on the system's WinHTTP
// (platform/web_client.h): each exchange through it, and around it what the
// native fetcher's library does by itself, by the same rules: redirects
// followed up to kMaxRedirects, the cookie engine and the decoding of
// compressed pages (http_session.h), --connect-to (connect_to.h).
#include <zlib.h>

#include <chrono>
#include <ctime>

#include "platform/web_client.h"
#include "tessaly_host/kit/strings.h"
#include "tessaly_host/net/connect_to.h"
#include "tessaly_host/net/fetcher.h"
#include "tessaly_host/net/header_lines.h"
#include "tessaly_host/net/http_session.h"
#include "tessaly_host/net/web_address.h"

namespace hostcli {

namespace {

// One session for the whole process: StartHttpSource fills it, FetchOverHttp reads the settings
// and updates the jar, StopHttpSource resets it. Every entry point that needs a session checks
// `started` first.
struct Fetcher {
  bool started = false;
  HttpSettings settings;
  std::vector<Cookie> jar;
};
Fetcher g_fetcher;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The context pointer goes unused: the callback is found through g_fetcher, so the settings must
// stay in place while an exchange runs. A null progress means nobody listens.
void PassProgress(void*, long long received, long long total) {
  if (g_fetcher.settings.progress != nullptr) g_fetcher.settings.progress(received, total);
}

FetchFailure FailureOf(platform::WebFailure failure) {
  switch (failure) {
    case platform::WebFailure::kNone:
      return FetchFailure::kNone;
    case platform::WebFailure::kNoConnection:
      return FetchFailure::kNoConnection;
    case platform::WebFailure::kNameNotFound:
      return FetchFailure::kNameNotFound;
    case platform::WebFailure::kTimeout:
      return FetchFailure::kTimeout;
    case platform::WebFailure::kCertificate:
      return FetchFailure::kCertificate;
    case platform::WebFailure::kTooLarge:
      return FetchFailure::kTooLarge;
    case platform::WebFailure::kOther:
      return FetchFailure::kOther;
  }
  // Reached only by a value outside the cases above. The switch has no default, so a compiler that
  // checks enum switches can point out an enumerator added later.
  return FetchFailure::kOther;
}

// Retry-After as seconds from now: a number of them, or a date; -1 for none.
long RetryAfterSeconds(const std::vector<std::string>& headers) {
  const std::vector<std::string> values = HeaderValues(headers, "Retry-After");
  // When the header is repeated, its last line counts. An empty value is treated like a missing
  // header.
  if (values.empty() || values.back().empty()) return -1;
  const std::string& value = values.back();
  if (IsDigits(value)) {
    // Longer than nine digits is as good as forever.
    constexpr long long kForever = 999999999;
    // Ten digits or more keep this value without being parsed. It also fits the 32-bit long of
    // Windows.
    long long seconds = kForever;
    if (value.size() <= 9) ReadWholeNumber(value, 0, kForever, &seconds);
    return static_cast<long>(seconds);
  }
  int64_t when = 0;
  if (!platform::ParseWebDate(value, &when)) return -1;
  // A date already past gives 0, which stays distinct from the -1 for no usable header; a date 30
  // seconds ahead gives 30.
  return when > Now() ? static_cast<long>(when - Now()) : 0;
}

// Returns false so that a caller can fail in one statement. The other fields stay as they are: a
// failure after a response keeps the status stored from it.
bool Fail(HttpOutcome* outcome, FetchFailure failure, const std::string& error) {
  outcome->failure = failure;
  outcome->error = error;
  return false;
}

}  // namespace

bool StartHttpSource(const HttpSettings& settings, std::string* error) {
  // Closes any earlier session first, so a failed start leaves the fetcher stopped with an empty
  // jar rather than running on old settings.
  StopHttpSource();
  // Checked once here because the user agent goes into the session, not into the request headers
  // that FetchOverHttp checks each time.
  if (BreaksHeaderLine(settings.user_agent)) {
    *error = HeaderLineBreakRefused("the user agent");
    return false;
  }
  platform::WebSessionSettings session;
  session.user_agent = settings.user_agent;
  session.proxy = settings.proxy;
  session.trusted_certificates_file = settings.cacert;
  session.insecure = settings.insecure;
  if (!platform::OpenWebSession(session, error)) return false;
  // Set only once the session is open, as StopHttpSource takes it as the sign that there is one to
  // close.
  g_fetcher.started = true;
  g_fetcher.settings = settings;
  g_fetcher.jar = LiveCookies(settings.cookies, Now());
  return true;
}

void StopHttpSource() {
  if (g_fetcher.started) platform::CloseWebSession();
  // Drops the jar as well, so SessionCookies has to be called before this.
  g_fetcher = Fetcher();
}

// Each turn of the loop is one exchange: it either returns or sets address_text to the next hop.
// `page` is written only on success, and success means a response was received and decoded,
// whatever its status.
bool FetchOverHttp(const std::string& url, refhost::Page* page, HttpOutcome* outcome) {
  *outcome = HttpOutcome();
  if (!g_fetcher.started) return Fail(outcome, FetchFailure::kOther, "WinHTTP is not started");
  const HttpSettings& settings = g_fetcher.settings;
  // Computed once, outside the loop, so all redirects share it: with a timeout of 30 seconds, a
  // first hop that takes 20 leaves 10 for the rest. The connect timeout is instead given in full
  // to each exchange.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeout_seconds);
  std::string address_text = url;
  for (int redirects = 0;; ++redirects) {
    WebAddress address;
    // Redirect targets pass through here too, so one that leads to another scheme ends the fetch.
    if (!SplitWebAddress(address_text, &address)) {
      return Fail(outcome, FetchFailure::kOther,
                  "not an http:// or https:// address: " + address_text);
    }
    platform::WebRequest request;
    request.url = address_text;
    std::string connect_host;
    uint16_t connect_port = 0;
    // Only the connect fields change; the URL, and the address the cookies are matched against,
    // keep the original host.
    if (ConnectTarget(settings.connect_to, address.host, address.port, &connect_host,
                      &connect_port) &&
        (connect_host != address.host || connect_port != address.port)) {
      request.connect_host = connect_host;
      request.connect_port = connect_port;
    }
    request.headers.push_back(std::string("Accept-Encoding: ") + kAcceptedEncodings);
    // Chosen anew for each hop: a cookie set by a redirect goes out with the next request, and a
    // hop to another host gets only the cookies that match it.
    const std::string cookies = CookieHeaderFor(address, g_fetcher.jar, Now());
    if (!cookies.empty()) request.headers.push_back("Cookie: " + cookies);
    // What the jar holds came from a file or a server: checked, as the
    // rest, where it goes on the wire.
    if (BreaksHeaderLine(request.url)) {
      return Fail(outcome, FetchFailure::kOther, HeaderLineBreakRefused("the address"));
    }
    for (const std::string& line : request.headers) {
      if (BreaksHeaderLine(line)) {
        // Only the name before the colon is quoted, so a bad cookie is reported as "the Cookie
        // header" without its value.
        return Fail(outcome, FetchFailure::kOther,
                    HeaderLineBreakRefused("the " + line.substr(0, line.find(':')) + " header"));
      }
    }
    request.deadline = deadline;
    request.connect_timeout_ms = settings.connect_timeout_seconds * 1000;
    request.max_body_bytes = refhost::kMaxInputBytes;
    request.progress = &PassProgress;

    platform::WebResponse response;
    platform::WebFailure failure = platform::WebFailure::kNone;
    std::string error;
    if (!platform::ExchangeOverWeb(request, &response, &failure, &error)) {
      // A page over the bound is told in the fetchers' one text.
      if (failure == platform::WebFailure::kTooLarge) error = PageTooLarge(request.max_body_bytes);
      return Fail(outcome, FailureOf(failure), error);
    }
    outcome->status = response.status;
    // Done before the redirect check, so that cookies set by a 3xx response are kept. `address` is
    // this hop's, against which their Domain is judged.
    KeepCookies(address, HeaderValues(response.headers, "Set-Cookie"), Now(),
                &platform::ParseWebDate, &g_fetcher.jar);

    const std::vector<std::string> location = HeaderValues(response.headers, "Location");
    // A 304, or a 3xx without Location, is not followed and is returned as the page.
    if (response.status >= 300 && response.status <= 399 && response.status != 304 &&
        !location.empty()) {
      // With a limit of 2, three requests may be made, and a redirect in answer to the third
      // fails.
      if (redirects == kMaxRedirects) {
        return Fail(outcome, FetchFailure::kOther,
                    "more than " + std::to_string(kMaxRedirects) + " redirects");
      }
      // Resolved against the current hop, not the first `url`, so relative redirects work along a
      // chain.
      address_text = ResolveReference(address_text, location.front());
      continue;
    }

    outcome->retry_after_seconds = RetryAfterSeconds(response.headers);
    bool too_large = false;
    // The bound is applied again because a body within it on the wire can inflate far past it.
    if (!DecodeContent(HeaderValues(response.headers, "Content-Encoding"), refhost::kMaxInputBytes,
                       &response.body, &error, &too_large)) {
      return Fail(outcome, too_large ? FetchFailure::kTooLarge : FetchFailure::kOther, error);
    }
    // The address that answered, after redirects, not the one asked for.
    page->location = address_text;
    page->text.swap(response.body);
    page->headers = refhost::JoinedHeaderLines(response.headers);
    return true;
  }
}

bool SessionCookies(std::vector<Cookie>* cookies, std::string* error) {
  if (!g_fetcher.started) {
    *error = "WinHTTP is not started";
    return false;
  }
  *cookies = LiveCookies(g_fetcher.jar, Now());
  return true;
}

std::string HttpLibraryVersion() {
  return platform::WebLibraryVersion() + " (zlib " + zlibVersion() + ")";
}

}  // namespace hostcli
