/*
 * Keeps one libcurl handle in file-level state and runs each page fetch through it.
 * StartHttpSource sets the options that hold for the whole run; FetchOverHttp adds the address and
 * a Transfer of its own, which libcurl fills by calling back into KeepBody and KeepHeader.
 * StartHttpSource has to succeed before a fetch can, and StopHttpSource both ends the run and
 * cleans up after a failed start. The state has no lock, so calls must come one at a time.
 */
#include "tessaly_host/http_source.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace hostcli {

namespace {

using Clock = std::chrono::steady_clock;

CURL* g_curl = nullptr;
// libcurl does not copy this list, so it has to outlive its use by g_curl.
curl_slist* g_connect_to = nullptr;
bool g_global_started = false;
bool g_show_progress = false;

constexpr long kMaxRedirects = 10;

// What one fetch gathers; the callbacks reach it through their untyped last or first parameter.
struct Transfer {
  std::string body;
  // Tells the size limit apart from other failures, as libcurl reports only that the write
  // callback stopped.
  bool too_large = false;
  std::vector<std::string> headers;
  // The progress line: shown once a fetch has taken a second.
  std::string url;
  Clock::time_point start;
  Clock::time_point shown_at;
  bool shown = false;
};

size_t KeepBody(char* data, size_t size, size_t count, void* target) {
  auto* transfer = static_cast<Transfer*>(target);
  // Checked before appending, so the body never grows past the limit; a body of exactly the limit
  // is kept.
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
  // A redirect from 302 to 200 brings two status lines, and the second drops the headers of the
  // 302.
  if (line.compare(0, 5, "HTTP/") == 0) {
    lines->clear();
  } else if (!line.empty()) {
    lines->push_back(line);
  }
  // Any other count than the one received would make libcurl abort the transfer, so skipped lines
  // are counted too.
  return size * count;
}

// Units change at ten of the next one, and division rounds down: 10239 gives "10239 B", 10240
// gives "10 KiB".
std::string Amount(curl_off_t bytes) {
  char text[32];
  if (bytes < 10 * 1024) {
    std::snprintf(text, sizeof(text), "%lld B", static_cast<long long>(bytes));
  } else if (bytes < 10 * 1024 * 1024) {
    std::snprintf(text, sizeof(text), "%lld KiB", static_cast<long long>(bytes / 1024));
  } else {
    std::snprintf(text, sizeof(text), "%lld MiB", static_cast<long long>(bytes / (1024 * 1024)));
  }
  return text;
}

// libcurl calls this often during a transfer, so it draws nothing in the first second and then at
// most every 250 ms. A return value of 0 lets the transfer go on.
int ShowProgress(void* target, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(target);
  const Clock::time_point now = Clock::now();
  if (now - transfer->start < std::chrono::seconds(1)) return 0;
  if (transfer->shown && now - transfer->shown_at < std::chrono::milliseconds(250)) return 0;
  transfer->shown_at = now;
  transfer->shown = true;
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now - transfer->start).count();
  std::string line = "\rfetching " + transfer->url + ": " + Amount(received);
  // The total is 0 while the size is unknown, as when the response gives no length.
  if (total > 0) line += " of " + Amount(total);
  // The escape sequence clears what a longer earlier line left to the right.
  line += ", " + std::to_string(seconds) + " s\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return 0;
}

// Treats a variable set to nothing like an unset one.
const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

bool StartHttpSource(const HttpSettings& settings, std::string* error) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    *error = "libcurl cannot be initialised";
    return false;
  }
  // Set before the handle is made, so that StopHttpSource undoes the global start if a later step
  // fails.
  g_global_started = true;
  g_curl = curl_easy_init();
  if (g_curl == nullptr) {
    StopHttpSource();
    *error = "libcurl has no handle to spare";
    return false;
  }
  for (const std::string& entry : settings.connect_to) {
    curl_slist* grown = curl_slist_append(g_connect_to, entry.c_str());
    // A failed append returns null but leaves the old list intact; g_connect_to still holds it for
    // StopHttpSource to free.
    if (grown == nullptr) {
      StopHttpSource();
      *error = "out of memory";
      return false;
    }
    g_connect_to = grown;
  }
  CURL* curl = g_curl;
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings.timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, g_connect_to);
  // Keeps libcurl from using signals, which act on the whole process, for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KeepBody);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &KeepHeader);
  if (!settings.cacert.empty()) {
    // Exactly these certificates, not the system's folder beside them.
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings.cacert.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  } else {
    // libcurl has its own default bundle and does not read these.
    if (const char* file = Environment("SSL_CERT_FILE")) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    }
    if (const char* folder = Environment("SSL_CERT_DIR")) {
      curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
    }
  }
  if (settings.insecure) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (!settings.proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, settings.proxy.c_str());
  g_show_progress = settings.show_progress;
  if (g_show_progress) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ShowProgress);
    // libcurl calls the progress function only when this is off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  return true;
}

void StopHttpSource() {
  // The handle goes before the list it refers to, and the global cleanup comes last. Each piece is
  // reset, so a second call does nothing.
  if (g_curl != nullptr) curl_easy_cleanup(g_curl);
  g_curl = nullptr;
  curl_slist_free_all(g_connect_to);
  g_connect_to = nullptr;
  if (g_global_started) curl_global_cleanup();
  g_global_started = false;
}

bool FetchOverHttp(const std::string& url, refhost::Page* page, HttpOutcome* outcome) {
  *outcome = HttpOutcome();
  if (g_curl == nullptr) {
    outcome->error = "libcurl is not started";
    return false;
  }
  // Lives for this call only, so the three data pointers below are set anew on every fetch.
  Transfer transfer;
  transfer.url = url;
  transfer.start = Clock::now();
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(g_curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(g_curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(g_curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(g_curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(g_curl, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode result = curl_easy_perform(g_curl);
  // The buffer is a local array, and the handle outlives it.
  curl_easy_setopt(g_curl, CURLOPT_ERRORBUFFER, nullptr);
  if (transfer.shown) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  // Read before the result is checked, so a transfer that broke off after its headers still
  // reports a status.
  curl_easy_getinfo(g_curl, CURLINFO_RESPONSE_CODE, &outcome->status);
  if (result != CURLE_OK) {
    if (transfer.too_large) {
      // The shift turns bytes into MiB: 8388608 would read as 8.
      outcome->error =
          "the page is larger than " + std::to_string(refhost::kMaxInputBytes >> 20) + " MiB";
    } else {
      // libcurl may leave the buffer empty, and then the general text for the code serves.
      outcome->error = message[0] != '\0' ? message : curl_easy_strerror(result);
    }
    return false;
  }
  char* final_url = nullptr;
  curl_easy_getinfo(g_curl, CURLINFO_EFFECTIVE_URL, &final_url);
  // The handle owns this string, so it is copied here. The page is touched only once the transfer
  // has succeeded.
  page->location = final_url != nullptr ? final_url : url;
  page->text.swap(transfer.body);
  page->headers.clear();
  for (size_t i = 0; i < transfer.headers.size(); ++i) {
    // Separators go between lines only, so the last header has no line break after it.
    if (i != 0) page->headers += "\r\n";
    page->headers += transfer.headers[i];
  }
  return true;
}

std::string HttpLibraryVersion() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  std::string text = std::string("libcurl ") + (info->version != nullptr ? info->version : "?");
  if (info->ssl_version != nullptr) text += std::string(" (") + info->ssl_version + ")";
  return text;
}

}  // namespace hostcli
