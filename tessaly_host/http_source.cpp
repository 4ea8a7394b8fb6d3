#include "tessaly_host/http_source.h"

#include <curl/curl.h>

#include <cstdio>

namespace hostcli {

namespace {

HttpSettings g_settings;
curl_slist* g_connect_to = nullptr;
bool g_started = false;
bool g_failed = false;

constexpr long kMaxRedirects = 10;

size_t KeepBody(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Header lines arrive one per call, each response's after its status line.
// Only the last response's count, so each status line starts the list anew.
size_t KeepHeader(char* data, size_t size, size_t count, void* target) {
  auto* lines = static_cast<std::vector<std::string>*>(target);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.compare(0, 5, "HTTP/") == 0) {
    lines->clear();
  } else if (!line.empty()) {
    lines->push_back(line);
  }
  return size * count;
}

}  // namespace

bool StartHttpSource(const HttpSettings& settings, std::string* error) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    *error = "libcurl cannot be initialised";
    return false;
  }
  g_started = true;
  g_settings = settings;
  for (const std::string& entry : settings.connect_to) {
    curl_slist* grown = curl_slist_append(g_connect_to, entry.c_str());
    if (grown == nullptr) {
      StopHttpSource();
      *error = "out of memory";
      return false;
    }
    g_connect_to = grown;
  }
  return true;
}

void StopHttpSource() {
  curl_slist_free_all(g_connect_to);
  g_connect_to = nullptr;
  if (g_started) curl_global_cleanup();
  g_started = false;
}

bool FetchOverHttp(const std::string& url, refhost::Page* page) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    std::fprintf(stderr, "tessaly-host: %s: libcurl has no handle to spare\n", url.c_str());
    g_failed = true;
    return false;
  }
  std::string body;
  std::vector<std::string> headers;
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, g_settings.timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, g_settings.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, g_connect_to);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KeepBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &KeepHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
  const CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    std::fprintf(stderr, "tessaly-host: %s: %s\n", url.c_str(),
                 message[0] != '\0' ? message : curl_easy_strerror(result));
    curl_easy_cleanup(curl);
    g_failed = true;
    return false;
  }
  char* final_url = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &final_url);
  page->location = final_url != nullptr ? final_url : url;
  page->text = body;
  page->headers.clear();
  for (size_t i = 0; i < headers.size(); ++i) {
    if (i != 0) page->headers += "\r\n";
    page->headers += headers[i];
  }
  curl_easy_cleanup(curl);
  return true;
}

bool HttpFetchFailed() { return g_failed; }

}  // namespace hostcli
