// HTTP and HTTPS exchanges through the system's own library (WinHTTP), for
// the Windows build of tessaly-host: one session for the run, one exchange
// (a GET and its response) at a time. The exchange follows no redirect and
// keeps no cookie: its caller does both, so that they work alike for every
// address, a pointed-elsewhere one included. The system's proxy setting
// counts when no proxy is given. Library tessaly_web_client, Win32 only;
// the plug-in never links it.
#ifndef TESSALY_PLATFORM_WEB_CLIENT_H
#define TESSALY_PLATFORM_WEB_CLIENT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct WebSessionSettings {
  std::string user_agent;
  // "": the system's setting (the user's proxy, the automatic proxy script
  // or its detection, then the machine-wide WinHTTP proxy); else the proxy
  // as HOST:PORT or http://HOST:PORT.
  std::string proxy;
  // "": the system's certificate store. Else a PEM file whose certificates
  // are the only ones trusted: a server's chain must lead to one of them.
  std::string trusted_certificates_file;
  bool insecure = false;  // no certificate check at all
};

// Opens the session of the run. False, with `error` set, when it cannot
// (no certificate in the trusted file, for one).
bool OpenWebSession(const WebSessionSettings& settings, std::string* error);
void CloseWebSession();

// Why an exchange gave no response.
enum class WebFailure {
  kNone,
  kNoConnection,  // refused, unreachable, reset, closed before the whole response
  kNameNotFound,  // the server's or the proxy's name is not known
  kTimeout,
  kCertificate,  // the TLS handshake failed, or the server's certificate is not trusted
  kTooLarge,     // the body is larger than the request allows
  kOther,
};

// Progress of a body as it arrives: the bytes so far, the whole size (-1
// while unknown).
using WebProgress = void (*)(void* context, long long received, long long total);

struct WebRequest {
  std::string url;  // http:// or https://, absolute
  // Where to connect instead of the address's own host and port ("" and 0:
  // the address's). The request still names the address's host, and its
  // certificate must too; such a request goes to the server directly, past
  // any proxy. Under TLS the server is told CONNECT-TO-HOST's name (SNI),
  // which WinHTTP takes from the host it connects to.
  std::string connect_host;
  uint16_t connect_port = 0;
  std::vector<std::string> headers;                // "Name: value", sent besides WinHTTP's own
  std::chrono::steady_clock::time_point deadline;  // for the whole exchange
  long connect_timeout_ms = 10000;
  size_t max_body_bytes = 0;
  WebProgress progress = nullptr;
  void* progress_context = nullptr;
};

struct WebResponse {
  long status = 0;                   // 0 when no response came
  std::vector<std::string> headers;  // the header lines after the status line
  std::string body;                  // as sent, in its Content-Encoding
};

// One exchange. False, with `failure` and `error` saying why, when no whole
// response came; a response of any status is true.
bool ExchangeOverWeb(const WebRequest& request, WebResponse* response, WebFailure* failure,
                     std::string* error);

// An HTTP date (RFC 9110: "Sun, 06 Nov 1994 08:49:37 GMT" and the older
// forms) as seconds since 1970; false when `text` is none.
bool ParseWebDate(const std::string& text, int64_t* seconds_since_1970);

// The library and its version, e.g. "WinHTTP 10.0.19041.1".
std::string WebLibraryVersion();

}  // namespace platform

#endif  // TESSALY_PLATFORM_WEB_CLIENT_H
