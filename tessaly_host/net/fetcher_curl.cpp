/*
 * Fetches pages through one libcurl handle that lives from StartHttpSource to StopHttpSource, so
 * cookies carry over from one fetch to the next. Starting sets the options that hold for the whole
 * run; each FetchOverHttp adds the address and a Transfer of its own, which the callbacks fill
 * during curl_easy_perform. The result is then turned into a page or into a failure with its
 * reason. The handle and what belongs to it are globals without a lock, so the calls must not
 * overlap, and SessionCookies must come before the stop.
 */
#include "tessaly_host/net/fetcher.h"

#include <curl/curl.h>

#include <cstdlib>
#include <string_view>

#include "tessaly_host/kit/strings.h"
#include "tessaly_host/net/header_lines.h"

namespace hostcli {

namespace {

// Null while the fetcher is not started; fetching and reading cookies test for that.
CURL* g_curl = nullptr;
// libcurl keeps the pointer to this list and does not copy it, so the list must outlive the
// handle's transfers.
curl_slist* g_connect_to = nullptr;
// Set only after curl_global_init succeeded, so that each cleanup has its matching start.
bool g_global_started = false;
HttpProgress g_progress = nullptr;

// What the callbacks gather during one fetch; a new one each time, so nothing of an earlier page
// is left in it.
struct Transfer {
  std::string body;
  // Tells a body cut off for its size from other write errors, as libcurl reports the same code
  // for both.
  bool too_large = false;
  std::vector<std::string> headers;
};

size_t KeepBody(char* data, size_t size, size_t count, void* target) {
  auto* transfer = static_cast<Transfer*>(target);
  // Tested before appending, so the body never grows past the limit; one of exactly kMaxInputBytes
  // is still taken. The bytes arrive decoded, so a small compressed response can exceed it too.
  if (transfer->body.size() + size * count > refhost::kMaxInputBytes) {
    transfer->too_large = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, size * count);
  return size * count;
}

// Header lines arrive one per call, each response's after its status line.
// Only the last response's count, so each status line starts the list anew.
size_t KeepHeader(char* data, size_t size, size_t count, void* target) {
  auto* lines = &static_cast<Transfer*>(target)->headers;
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // After a redirect, the 302's lines are dropped when the 200's status line comes. The status
  // line itself and the blank line that ends the headers are not kept.
  if (line.compare(0, 5, "HTTP/") == 0) {
    lines->clear();
  } else if (!line.empty()) {
    lines->push_back(line);
  }
  // Anything but the full size would make libcurl end the transfer.
  return size * count;
}

// Installed only when there is a progress function, so g_progress is not tested here. libcurl
// gives a total of 0 while the size is unknown, which becomes -1; returning 0 lets the transfer go
// on.
int ReportProgress(void*, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  g_progress(static_cast<long long>(received), total > 0 ? static_cast<long long>(total) : -1);
  return 0;
}

// Whether libcurl read a header `name` among `lines`: by its own rule, the
// name right before the colon, no blanks around it (HeaderValues' lookup
// would find a header libcurl did not read).
bool LibcurlReadHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    // The length is tested first, so the index stays inside the line. "Retry-After: 5" has its
    // colon at index 11, the length of the name; "Retry-After : 5" has a blank there and does not
    // match.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        SameIgnoringAsciiCase(std::string_view(line).substr(0, name.size()), name)) {
      return true;
    }
  }
  return false;
}

FetchFailure FailureOf(CURLcode result, bool too_large) {
  // Comes first, because the code for a body cut off by KeepBody would otherwise end up as kOther.
  if (too_large) return FetchFailure::kTooLarge;
  switch (result) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2_STREAM:
      return FetchFailure::kNoConnection;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FetchFailure::kNameNotFound;
    case CURLE_OPERATION_TIMEDOUT:
      return FetchFailure::kTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return FetchFailure::kCertificate;
    // Too many redirects end here as well, so they are not taken for a failure that may pass.
    default:
      return FetchFailure::kOther;
  }
}

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as not set. The text belongs to the environment and is not to
  // be freed.
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// libcurl's global state and the run's one handle, in g_curl.
bool OpenHandle(std::string* error) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    *error = "libcurl cannot be initialised";
    return false;
  }
  // Noted before the handle is made, so that StopHttpSource undoes the global start even when no
  // handle can be had.
  g_global_started = true;
  g_curl = curl_easy_init();
  if (g_curl == nullptr) {
    *error = "libcurl has no handle to spare";
    return false;
  }
  return true;
}

// The --connect-to rules as libcurl's list, in g_connect_to.
bool ListConnectTo(const std::vector<ConnectToRule>& rules, std::string* error) {
  for (const ConnectToRule& rule : rules) {
    // On failure libcurl returns null and leaves the old list as it was, so g_connect_to is
    // replaced only after the test and can still be freed. Appending keeps the order of the rules,
    // of which the first match counts.
    curl_slist* grown = curl_slist_append(g_connect_to, LibcurlConnectToEntry(rule).c_str());
    if (grown == nullptr) {
      *error = "out of memory";
      return false;
    }
    g_connect_to = grown;
  }
  return true;
}

// What every transfer of the run does: redirects, time limits, the user
// agent, --connect-to, decoding, the cookie engine, where the page goes.
void SetTransfers(CURL* curl, const HttpSettings& settings) {
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // curl_easy_setopt takes variable arguments and reads a long here, so the int constant must be
  // cast.
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings.timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, g_connect_to);
  // Keeps libcurl from using signals, for instance to time out a name lookup, which would affect
  // the whole process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // "": every encoding this libcurl decodes is asked for, and each is
  // decoded, asked for or not.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
  // Only the functions are set here; their target, the Transfer, is new for each fetch and is set
  // in FetchOverHttp.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KeepBody);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &KeepHeader);
}

// The cookies given (--cookies) into the cookie engine.
bool GiveCookies(CURL* curl, const std::vector<Cookie>& cookies, std::string* error) {
  for (const Cookie& cookie : cookies) {
    // Tested before the cookie reaches libcurl. Cookies before a refused one are already in the
    // engine, but StartHttpSource then closes the handle and they go with it.
    if (BreaksHeaderLine(cookie.name) || BreaksHeaderLine(cookie.value)) {
      *error = HeaderLineBreakRefused("a cookie given");
      return false;
    }
    if (curl_easy_setopt(curl, CURLOPT_COOKIELIST, CookieLine(cookie).c_str()) != CURLE_OK) {
      *error = "libcurl does not take the cookie " + cookie.name;
      return false;
    }
  }
  return true;
}

// The certificates trusted, or none checked.
void SetCertificates(CURL* curl, const HttpSettings& settings) {
  if (!settings.cacert.empty()) {
    // Exactly these certificates, not the system's folder beside them.
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings.cacert.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  } else {
    // libcurl has its own default bundle and does not read these.
    if (const char* file = Environment("SSL_CERT_FILE")) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    }
    // Both variables may be set, and then both the file and the folder are used. With
    // settings.cacert given, neither is read.
    if (const char* folder = Environment("SSL_CERT_DIR")) {
      curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
    }
  }
  // Two separate checks: the first is of the certificate's chain, the second of the host name in
  // it. Both must be off for no check at all.
  if (settings.insecure) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
}

}  // namespace

bool StartHttpSource(const HttpSettings& settings, std::string* error) {
  // Done before anything is opened, so this return has nothing to undo.
  if (BreaksHeaderLine(settings.user_agent)) {
    *error = HeaderLineBreakRefused("the user agent");
    return false;
  }
  // The list must be ready before SetTransfers hands it to the handle. Either step may fail
  // halfway, and StopHttpSource clears whatever was made.
  if (!OpenHandle(error) || !ListConnectTo(settings.connect_to, error)) {
    StopHttpSource();
    return false;
  }
  SetTransfers(g_curl, settings);
  if (!GiveCookies(g_curl, settings.cookies, error)) {
    StopHttpSource();
    return false;
  }
  SetCertificates(g_curl, settings);
  // Left unset, libcurl goes by the proxy variables of the environment; setting an empty text
  // would turn proxies off instead.
  if (!settings.proxy.empty()) curl_easy_setopt(g_curl, CURLOPT_PROXY, settings.proxy.c_str());
  g_progress = settings.progress;
  if (g_progress != nullptr) {
    curl_easy_setopt(g_curl, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    // libcurl reports no progress by default, so the callback alone would never be called.
    curl_easy_setopt(g_curl, CURLOPT_NOPROGRESS, 0L);
  }
  return true;
}

// Works from any stage of a start, and a second call finds nothing left to do. The handle goes
// before the list it points to, and the global state goes last.
void StopHttpSource() {
  if (g_curl != nullptr) curl_easy_cleanup(g_curl);
  g_curl = nullptr;
  curl_slist_free_all(g_connect_to);
  g_connect_to = nullptr;
  g_progress = nullptr;
  if (g_global_started) curl_global_cleanup();
  g_global_started = false;
}

bool FetchOverHttp(const std::string& url, refhost::Page* page, HttpOutcome* outcome) {
  *outcome = HttpOutcome();
  if (g_curl == nullptr) {
    outcome->failure = FetchFailure::kOther;
    outcome->error = "libcurl is not started";
    return false;
  }
  if (BreaksHeaderLine(url)) {
    outcome->failure = FetchFailure::kOther;
    outcome->error = HeaderLineBreakRefused("the address");
    return false;
  }
  Transfer transfer;
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(g_curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(g_curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(g_curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(g_curl, CURLOPT_HEADERDATA, &transfer);
  const CURLcode result = curl_easy_perform(g_curl);
  // The handle outlives this buffer, so the pointer is taken back before the function returns.
  curl_easy_setopt(g_curl, CURLOPT_ERRORBUFFER, nullptr);
  // Read before the result is looked at, so a failed fetch keeps its status too, such as 200 for a
  // page that was too large.
  curl_easy_getinfo(g_curl, CURLINFO_RESPONSE_CODE, &outcome->status);
  // libcurl gives 0 both for "Retry-After: 0" and for none.
  curl_off_t retry_after = 0;
  // Without the header the value stays -1, which RetryWaitSeconds answers with its doubling waits;
  // a 0 from the server means no wait. A date in the header is turned into seconds by libcurl.
  if (LibcurlReadHeader(transfer.headers, "Retry-After") &&
      curl_easy_getinfo(g_curl, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK) {
    outcome->retry_after_seconds = static_cast<long>(retry_after);
  }
  if (result != CURLE_OK) {
    outcome->failure = FailureOf(result, transfer.too_large);
    if (transfer.too_large) {
      outcome->error = PageTooLarge();
    } else {
      // libcurl does not fill the buffer for every error, so its general text for the code stands
      // in.
      outcome->error = message[0] != '\0' ? message : curl_easy_strerror(result);
    }
    return false;
  }
  char* final_url = nullptr;
  curl_easy_getinfo(g_curl, CURLINFO_EFFECTIVE_URL, &final_url);
  // The address after all redirects. libcurl owns that text, so it is copied. The page is written
  // only from here on; a failed fetch leaves it untouched.
  page->location = final_url != nullptr ? final_url : url;
  page->text.swap(transfer.body);
  page->headers = refhost::JoinedHeaderLines(transfer.headers);
  return true;
}

bool SessionCookies(std::vector<Cookie>* cookies, std::string* error) {
  cookies->clear();
  if (g_curl == nullptr) {
    *error = "libcurl is not started";
    return false;
  }
  curl_slist* lines = nullptr;
  if (curl_easy_getinfo(g_curl, CURLINFO_COOKIELIST, &lines) != CURLE_OK) {
    *error = "libcurl does not list its cookies";
    return false;
  }
  std::string text;
  for (const curl_slist* line = lines; line != nullptr; line = line->next) {
    // libcurl gives each cookie as a line of the Netscape cookie file format, so joined they read
    // as such a file and ParseCookies can take them. No cookies give an empty text.
    text += std::string(line->data) + "\n";
  }
  // The caller owns this list; it is freed once copied, before the returns below.
  curl_slist_free_all(lines);
  std::vector<std::string> problems;
  // The message relies on ParseCookies leaving at least one problem whenever it returns false.
  if (!ParseCookies(text, cookies, &problems)) {
    *error = "libcurl lists a cookie that cannot be read back: " + problems.front();
    return false;
  }
  return true;
}

// Needs no handle, so it can be called before the start or after the stop. A libcurl built without
// TLS has no ssl_version, and the brackets are left out.
std::string HttpLibraryVersion() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  std::string text = std::string("libcurl ") + (info->version != nullptr ? info->version : "?");
  if (info->ssl_version != nullptr) text += std::string(" (") + info->ssl_version + ")";
  return text;
}

}  // namespace hostcli
