// The Windows build's HTTP client, on WinHTTP (platform/web_client.h).
#include "platform/web_client.h"

#include <windows.h>
// windows.h first: the others build on its types.
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr,
                      nullptr);
  return narrow;
}

std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

// Closes a WinHTTP handle when its scope ends.
struct HandleScope {
  HINTERNET handle = nullptr;
  ~HandleScope() {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};

// How a request finds its proxy when none was given.
struct ProxySetting {
  bool automatic = false;  // detection or a script: asked for each address
  std::wstring script_url;
  bool detect = false;
  bool automatic_failed = false;  // it gave nothing once: not asked again
};

struct Session {
  HINTERNET handle = nullptr;
  HCERTSTORE trusted = nullptr;
  std::wstring trusted_file;
  bool insecure = false;
  ProxySetting proxy;
};
Session g_session;

long Milliseconds(Clock::duration duration) {
  const long long count = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  return count < 1 ? 1 : count > 0x7fffffff ? 0x7fffffff : static_cast<long>(count);
}

std::string ErrorCode(DWORD code) { return " (WinHTTP error " + std::to_string(code) + ")"; }

// WinHTTP's error `code` as a failure kind and words.
WebFailure DescribeError(DWORD code, const std::string& host, std::string* error) {
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      *error = "cannot connect to " + host + ErrorCode(code);
      return WebFailure::kNoConnection;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      *error = "the connection was reset or closed" + ErrorCode(code);
      return WebFailure::kNoConnection;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      // What WinHTTP also says when the server closed the connection without
      // a response.
      *error = "no response could be read" + ErrorCode(code);
      return WebFailure::kNoConnection;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      *error = "the name " + host + " is not known" + ErrorCode(code);
      return WebFailure::kNameNotFound;
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what WinHTTP under Wine may pass on from its socket
      *error = "timed out" + ErrorCode(code);
      return WebFailure::kTimeout;
    case WSAECONNREFUSED:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
      *error = "cannot connect to " + host + ErrorCode(code);
      return WebFailure::kNoConnection;
    case WSAHOST_NOT_FOUND:
      *error = "the name " + host + " is not known" + ErrorCode(code);
      return WebFailure::kNameNotFound;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      *error = "the TLS connection to " + host + " failed or its certificate is not trusted" +
               ErrorCode(code);
      return WebFailure::kCertificate;
    default:
      *error = "the exchange with " + host + " failed" + ErrorCode(code);
      return WebFailure::kOther;
  }
}

// The certificates of a PEM file in a store of their own; null, with
// `error` set, when the file cannot be read or holds none.
HCERTSTORE LoadCertificates(const std::string& file_name, std::string* error) {
  std::ifstream file(file_name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file) {
    *error = "cannot read the certificates in " + file_name;
    return nullptr;
  }
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (store == nullptr) {
    *error = "cannot make a certificate store";
    return nullptr;
  }
  static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
  static const std::string kEnd = "-----END CERTIFICATE-----";
  int count = 0;
  for (size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
    const size_t end = text.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string block = text.substr(at, end + kEnd.size() - at);
    at = end + kEnd.size();
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::string der(size, '\0');
    if (CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                             CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                             nullptr, nullptr) &&
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(der.data()), size,
                                         CERT_STORE_ADD_USE_EXISTING, nullptr)) {
      ++count;
    }
  }
  if (count == 0) {
    CertCloseStore(store, 0);
    *error = file_name + " holds no certificate (PEM)";
    return nullptr;
  }
  return store;
}

// A status of the system's checks as words give it: "0x800b0109".
std::string Hex(DWORD code) {
  char number[16];
  std::snprintf(number, sizeof(number), "0x%08lx", static_cast<unsigned long>(code));
  return number;
}

// Words on a failed SSL policy check.
std::string PolicyProblem(DWORD code, const std::string& name) {
  switch (static_cast<HRESULT>(code)) {
    case CERT_E_CN_NO_MATCH:
      return "the server's certificate is not for " + name;
    case CERT_E_EXPIRED:
      return "the server's certificate has expired or is not valid yet";
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
      return "the server's certificate is not issued by a trusted certificate";
    case CERT_E_WRONG_USAGE:
      return "the server's certificate is not for servers";
    default:
      return "the server's certificate is not trusted (" + Hex(code) + ")";
  }
}

// The chain of the server's `certificate` for a server's use, built from the
// certificates the server sent and the `trusted` ones; null, with `problem`
// set, when there is none.
PCCERT_CHAIN_CONTEXT ServerChain(PCCERT_CONTEXT certificate, HCERTSTORE trusted,
                                 std::string* problem) {
  HCERTSTORE pool = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
  if (pool == nullptr) {
    *problem = "cannot make a certificate store";
    return nullptr;
  }
  CertAddStoreToCollection(pool, certificate->hCertStore, 0, 0);
  if (trusted != nullptr) CertAddStoreToCollection(pool, trusted, 0, 0);
  LPSTR server_use[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA chain_para = {};
  chain_para.cbSize = sizeof(chain_para);
  chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chain_para.RequestedUsage.Usage.cUsageIdentifier = 1;
  chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = server_use;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  const bool built =
      CertGetCertificateChain(nullptr, certificate, nullptr, pool, &chain_para, 0, nullptr, &chain);
  CertCloseStore(pool, 0);
  if (!built || chain == nullptr || chain->cChain == 0) {
    if (chain != nullptr) CertFreeCertificateChain(chain);
    *problem = "its chain cannot be built";
    return nullptr;
  }
  return chain;
}

// Why `chain` does not lead to one of the `trusted` certificates, each link
// up to it valid but for its dates (the policy check has those); "" when it
// does.
std::string AnchorProblem(const CERT_SIMPLE_CHAIN* chain, HCERTSTORE trusted) {
  // What may be wrong above the trusted certificate, or with the chain as
  // the system sees it: none of it counts here.
  const DWORD beside_the_point = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                                 CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                 CERT_TRUST_IS_OFFLINE_REVOCATION;
  DWORD anchor = chain->cElement;
  DWORD errors = 0;
  for (DWORD i = 0; i < chain->cElement && anchor == chain->cElement; ++i) {
    const CERT_CHAIN_ELEMENT* element = chain->rgpElement[i];
    errors |= element->TrustStatus.dwErrorStatus & ~beside_the_point;
    PCCERT_CONTEXT found = CertFindCertificateInStore(
        trusted, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, element->pCertContext, nullptr);
    if (found != nullptr) {
      CertFreeCertificateContext(found);
      anchor = i;
    }
  }
  if (anchor == chain->cElement) {
    return "the server's certificate is not issued by one of the certificates trusted";
  }
  if ((errors & ~CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
    return "the server's certificate chain is not valid (" + Hex(errors) + ")";
  }
  return "";
}

// Why `chain` fails the SSL policy for a server called `name` (its name and
// dates; and without a trusted store, the system's roots); "" when it passes.
std::string SslPolicyProblem(PCCERT_CHAIN_CONTEXT chain, const std::string& name,
                             bool own_trusted_store) {
  std::wstring wide_name = Wide(name);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
  ssl.cbSize = sizeof(ssl);
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = wide_name.data();
  CERT_CHAIN_POLICY_PARA policy = {};
  policy.cbSize = sizeof(policy);
  policy.pvExtraPolicyPara = &ssl;
  if (own_trusted_store) policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  CERT_CHAIN_POLICY_STATUS status = {};
  status.cbSize = sizeof(status);
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
    return "the server's certificate cannot be checked";
  }
  return status.dwError != 0 ? PolicyProblem(status.dwError, name) : "";
}

// Why the server's `certificate` is not to be trusted for `name`; "" when it
// is. With a trusted store, the chain must lead to one of its certificates,
// each link up to it valid: the store's certificate may be the root, an
// intermediate or the server's own. Without one, the system's roots decide.
std::string CertificateProblem(PCCERT_CONTEXT certificate, const std::string& name,
                               HCERTSTORE trusted) {
  std::string problem;
  PCCERT_CHAIN_CONTEXT chain = ServerChain(certificate, trusted, &problem);
  if (chain == nullptr) return problem;
  if (trusted != nullptr) problem = AnchorProblem(chain->rgpChain[0], trusted);
  if (problem.empty()) problem = SslPolicyProblem(chain, name, trusted != nullptr);
  CertFreeCertificateChain(chain);
  return problem;
}

// The proxy the system names for `url` by detection or script; false when
// it names none, and then the request goes as the session says.
bool AutomaticProxy(const std::wstring& url, WINHTTP_PROXY_INFO* info) {
  ProxySetting& setting = g_session.proxy;
  if (!setting.automatic || setting.automatic_failed) return false;
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (!setting.script_url.empty()) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = setting.script_url.c_str();
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  *info = WINHTTP_PROXY_INFO();
  if (!WinHttpGetProxyForUrl(g_session.handle, url.c_str(), &options, info)) {
    setting.automatic_failed = true;
    return false;
  }
  return true;
}

void FreeProxyInfo(WINHTTP_PROXY_INFO* info) {
  if (info->lpszProxy != nullptr) GlobalFree(info->lpszProxy);
  if (info->lpszProxyBypass != nullptr) GlobalFree(info->lpszProxyBypass);
  *info = WINHTTP_PROXY_INFO();
}

bool SetNumber(HINTERNET handle, DWORD option, DWORD value) {
  return WinHttpSetOption(handle, option, &value, sizeof(value)) != FALSE;
}

// A header of the response, "" when it has none.
std::wstring QueryText(HINTERNET request, DWORD query) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::wstring();
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::wstring();
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

// The response's header lines, without the status line and the blank end.
std::vector<std::string> HeaderLines(HINTERNET request) {
  const std::string raw = Narrow(QueryText(request, WINHTTP_QUERY_RAW_HEADERS_CRLF));
  std::vector<std::string> lines;
  size_t at = raw.find("\r\n");  // past the status line
  while (at != std::string::npos && at + 2 < raw.size()) {
    const size_t end = raw.find("\r\n", at + 2);
    const std::string line = raw.substr(at + 2, end == std::string::npos ? end : end - at - 2);
    if (!line.empty()) lines.push_back(line);
    at = end;
  }
  return lines;
}

// The proxy given, as HOST:PORT: without an http:// before it or slashes
// after it.
std::wstring GivenProxy(std::string given) {
  std::string scheme = given.substr(0, 7);
  for (char& c : scheme) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  if (scheme == "http://") given.erase(0, 7);
  while (!given.empty() && given.back() == '/') given.pop_back();
  return Wide(given);
}

// The user's proxy setting; its automatic parts (detection and script) go
// into the session, to be asked for each address.
void UserProxy(std::wstring* proxy, std::wstring* bypass) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user = {};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return;
  if (user.lpszProxy != nullptr) *proxy = user.lpszProxy;
  if (user.lpszProxyBypass != nullptr) *bypass = user.lpszProxyBypass;
  if (user.lpszAutoConfigUrl != nullptr) g_session.proxy.script_url = user.lpszAutoConfigUrl;
  g_session.proxy.detect = user.fAutoDetect != FALSE;
  g_session.proxy.automatic = g_session.proxy.detect || !g_session.proxy.script_url.empty();
  if (user.lpszProxy != nullptr) GlobalFree(user.lpszProxy);
  if (user.lpszProxyBypass != nullptr) GlobalFree(user.lpszProxyBypass);
  if (user.lpszAutoConfigUrl != nullptr) GlobalFree(user.lpszAutoConfigUrl);
}

// The machine's WinHTTP proxy setting, where it names a proxy.
void MachineProxy(std::wstring* proxy, std::wstring* bypass) {
  WINHTTP_PROXY_INFO machine = {};
  if (!WinHttpGetDefaultProxyConfiguration(&machine)) return;
  if (machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && machine.lpszProxy != nullptr) {
    *proxy = machine.lpszProxy;
    if (machine.lpszProxyBypass != nullptr) *bypass = machine.lpszProxyBypass;
  }
  FreeProxyInfo(&machine);
}

// What an exchange needs of its address.
struct Address {
  bool secure = false;     // https
  std::string host;        // as WinHTTP splits it out: an IPv6 address without brackets
  INTERNET_PORT port = 0;  // the address's own, else its scheme's
  std::wstring target;     // the path and the query, without the fragment
};

// `url` split by WinHTTP; false when it is no http or https address.
bool SplitAddress(const std::wstring& url, Address* address) {
  wchar_t host_part[256] = {};
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host_part;
  parts.dwHostNameLength = static_cast<DWORD>(std::size(host_part));
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return false;
  }
  address->secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  address->host = Narrow(host_part, parts.dwHostNameLength);
  address->port = parts.nPort;
  std::wstring& target = address->target;
  target.assign(parts.lpszUrlPath != nullptr ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr) target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty() || target[0] != L'/') target.insert(0, L"/");
  const size_t fragment = target.find(L'#');
  if (fragment != std::wstring::npos) target.resize(fragment);
  return true;
}

// Where an exchange connects: the address's own host and port, or those the
// request gives instead.
struct Route {
  bool elsewhere = false;  // the request gives a host or a port
  std::string host;
  INTERNET_PORT port = 0;
  std::string where;  // "HOST port N", for the messages
};

Route RouteOf(const WebRequest& request, const Address& address) {
  Route route;
  route.elsewhere = !request.connect_host.empty() || request.connect_port != 0;
  route.host = request.connect_host.empty() ? address.host : request.connect_host;
  if (route.host.size() > 2 && route.host.front() == '[' && route.host.back() == ']') {
    route.host = route.host.substr(1, route.host.size() - 2);
  }
  route.port = request.connect_port != 0 ? request.connect_port : address.port;
  route.where = route.host + " port " + std::to_string(route.port);
  return route;
}

// The connection to `route`, and on it a GET of the address's target; false,
// with `failure` and `error` set, when WinHTTP cannot make one of them.
bool OpenRequest(const Route& route, const Address& address, HandleScope* connection,
                 HandleScope* request, WebFailure* failure, std::string* error) {
  connection->handle = WinHttpConnect(g_session.handle, Wide(route.host).c_str(), route.port, 0);
  if (connection->handle == nullptr) {
    *failure = DescribeError(GetLastError(), route.where, error);
    return false;
  }
  request->handle = WinHttpOpenRequest(connection->handle, L"GET", address.target.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       address.secure ? WINHTTP_FLAG_SECURE : 0);
  if (request->handle == nullptr) {
    *failure = DescribeError(GetLastError(), route.where, error);
    return false;
  }
  return true;
}

// A request pointed elsewhere goes past any proxy; else the one the system
// names for `url`, if it names one, else the session's.
void SetRequestProxy(HINTERNET handle, const std::wstring& url, bool elsewhere) {
  WINHTTP_PROXY_INFO proxy = {};
  if (elsewhere) {
    proxy.dwAccessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
    WinHttpSetOption(handle, WINHTTP_OPTION_PROXY, &proxy, sizeof(proxy));
  } else if (AutomaticProxy(url, &proxy)) {
    WinHttpSetOption(handle, WINHTTP_OPTION_PROXY, &proxy, sizeof(proxy));
    FreeProxyInfo(&proxy);
  }
}

// The request's own options: neither redirects nor cookies (the caller's),
// its proxy, and the certificate check. True when the own check of the
// certificate is to be made, where WinHTTP's would check the wrong name or
// against the wrong certificates: WinHTTP's is then switched off.
bool PrepareRequest(HINTERNET handle, const std::wstring& url, bool elsewhere, bool secure) {
  SetNumber(handle, WINHTTP_OPTION_DISABLE_FEATURE,
            WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS);
  SetRequestProxy(handle, url, elsewhere);
  const bool own_check =
      secure && !g_session.insecure && (g_session.trusted != nullptr || elsewhere);
  if (secure && (g_session.insecure || own_check)) {
    SetNumber(handle, WINHTTP_OPTION_SECURITY_FLAGS,
              SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                  SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE);
  }
  return own_check;
}

// An exchange under way: what it asks, its request's handle, and where its
// failure is told.
struct Exchange {
  const WebRequest& request;
  HINTERNET handle;
  const std::string& where;  // the server connected to, for the messages
  WebFailure* failure;
  std::string* error;
};

Clock::duration Remaining(const WebRequest& request) { return request.deadline - Clock::now(); }

bool TimedOut(const Exchange& exchange) {
  *exchange.failure = WebFailure::kTimeout;
  *exchange.error = "timed out";
  return false;
}

// A call that failed once the time was up ran out of time, whatever it
// says: WinHTTP under Wine gives a TLS error for a handshake that timed out.
bool Failed(const Exchange& exchange, DWORD code) {
  if (Remaining(exchange.request) <= std::chrono::milliseconds(100)) return TimedOut(exchange);
  *exchange.failure = DescribeError(code, exchange.where, exchange.error);
  return false;
}

// WinHTTP's timeouts from the time the exchange has left, the connection's
// no longer than the request allows it; false when none is left.
bool SetTimeouts(const Exchange& exchange) {
  const WebRequest& request = exchange.request;
  if (Remaining(request) <= Clock::duration::zero()) return TimedOut(exchange);
  const long connect_ms = std::min(request.connect_timeout_ms, Milliseconds(Remaining(request)));
  WinHttpSetTimeouts(exchange.handle, connect_ms, connect_ms, Milliseconds(Remaining(request)),
                     Milliseconds(Remaining(request)));
  SetNumber(exchange.handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
            Milliseconds(Remaining(request)));
  return true;
}

// Sends the request with its header lines; pointed elsewhere, with a Host
// line that names the address's own host and port.
bool SendRequest(const Exchange& exchange, const Address& address, bool elsewhere) {
  std::string header_text;
  for (const std::string& line : exchange.request.headers) header_text += line + "\r\n";
  if (elsewhere) {
    const bool default_port = address.port == (address.secure ? 443 : 80);
    const bool ipv6 = address.host.find(':') != std::string::npos;  // given in brackets
    header_text += "Host: " + (ipv6 ? "[" + address.host + "]" : address.host) +
                   (default_port ? "" : ":" + std::to_string(address.port)) + "\r\n";
  }
  const std::wstring headers = Wide(header_text);
  if (!WinHttpSendRequest(exchange.handle,
                          headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return Failed(exchange, GetLastError());
  }
  return true;
}

// The own check of the server's certificate for `host`, made before the
// response is read, so that nothing of an untrusted server's answer is
// taken.
bool CheckServerCertificate(const Exchange& exchange, const std::string& host) {
  PCCERT_CONTEXT certificate = nullptr;
  DWORD size = sizeof(certificate);
  std::string problem = "the server's certificate cannot be had";
  if (WinHttpQueryOption(exchange.handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate,
                         &size) &&
      certificate != nullptr) {
    problem = CertificateProblem(certificate, host, g_session.trusted);
    CertFreeCertificateContext(certificate);
  }
  if (problem.empty()) return true;
  *exchange.failure = WebFailure::kCertificate;
  *exchange.error = problem;
  return false;
}

// The response's status and header lines; the body's whole size, from its
// Content-Length, or -1 when unknown.
long long ReadHead(HINTERNET handle, WebResponse* response) {
  DWORD status = 0;
  DWORD size = sizeof(status);
  WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  response->status = static_cast<long>(status);
  response->headers = HeaderLines(handle);
  const std::string length = Narrow(QueryText(handle, WINHTTP_QUERY_CONTENT_LENGTH));
  if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
      length.size() < 19) {
    return std::stoll(length);
  }
  return -1;
}

// The body as it arrives, in the time and the size the request allows, its
// progress told as it grows.
bool ReadBody(const Exchange& exchange, long long total, WebResponse* response) {
  const WebRequest& request = exchange.request;
  std::string chunk;
  for (;;) {
    if (Remaining(request) <= Clock::duration::zero()) return TimedOut(exchange);
    SetNumber(exchange.handle, WINHTTP_OPTION_RECEIVE_TIMEOUT, Milliseconds(Remaining(request)));
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(exchange.handle, &available)) {
      return Failed(exchange, GetLastError());
    }
    if (available == 0) return true;
    if (response->body.size() + available > request.max_body_bytes) {
      *exchange.failure = WebFailure::kTooLarge;
      *exchange.error = "the body is larger than the request allows";
      return false;
    }
    chunk.resize(available);
    DWORD received = 0;
    if (!WinHttpReadData(exchange.handle, chunk.data(), available, &received)) {
      return Failed(exchange, GetLastError());
    }
    response->body.append(chunk, 0, received);
    if (request.progress != nullptr) {
      request.progress(request.progress_context, static_cast<long long>(response->body.size()),
                       total);
    }
  }
}

}  // namespace

bool OpenWebSession(const WebSessionSettings& settings, std::string* error) {
  CloseWebSession();
  g_session.insecure = settings.insecure;
  if (!settings.trusted_certificates_file.empty() && !settings.insecure) {
    g_session.trusted = LoadCertificates(settings.trusted_certificates_file, error);
    if (g_session.trusted == nullptr) return false;
  }

  // A proxy given, as HOST:PORT (the form WinHTTP under Wine reads; Windows
  // also takes http:// before it); else the user's setting, whose automatic
  // parts (detection and script first, as the system's browser does) are
  // asked for each address; else the machine's WinHTTP setting; else none.
  std::wstring proxy = GivenProxy(settings.proxy);
  std::wstring bypass;
  if (proxy.empty()) UserProxy(&proxy, &bypass);
  if (proxy.empty()) MachineProxy(&proxy, &bypass);

  const std::wstring agent = Wide(settings.user_agent);
  g_session.handle = WinHttpOpen(
      agent.c_str(), proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
      proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(),
      bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0);
  if (g_session.handle == nullptr) {
    const DWORD code = GetLastError();
    CloseWebSession();
    *error = "WinHTTP cannot open a session" + ErrorCode(code);
    return false;
  }
  return true;
}

void CloseWebSession() {
  if (g_session.handle != nullptr) WinHttpCloseHandle(g_session.handle);
  if (g_session.trusted != nullptr) CertCloseStore(g_session.trusted, 0);
  g_session = Session();
}

bool ExchangeOverWeb(const WebRequest& request, WebResponse* response, WebFailure* failure,
                     std::string* error) {
  *response = WebResponse();
  *failure = WebFailure::kOther;
  if (g_session.handle == nullptr) {
    *error = "WinHTTP is not started";
    return false;
  }
  const std::wstring url = Wide(request.url);
  Address address;
  if (!SplitAddress(url, &address)) {
    *error = "WinHTTP cannot fetch the address " + request.url;
    return false;
  }
  const Route route = RouteOf(request, address);
  HandleScope connection;
  HandleScope handle;
  if (!OpenRequest(route, address, &connection, &handle, failure, error)) return false;
  const bool own_check = PrepareRequest(handle.handle, url, route.elsewhere, address.secure);
  const Exchange exchange{request, handle.handle, route.where, failure, error};
  if (!SetTimeouts(exchange) || !SendRequest(exchange, address, route.elsewhere)) return false;
  if (own_check && !CheckServerCertificate(exchange, address.host)) return false;
  if (!WinHttpReceiveResponse(handle.handle, nullptr)) return Failed(exchange, GetLastError());
  const long long total = ReadHead(handle.handle, response);
  if (!ReadBody(exchange, total, response)) return false;
  *failure = WebFailure::kNone;
  return true;
}

bool ParseWebDate(const std::string& text, int64_t* seconds_since_1970) {
  SYSTEMTIME time = {};
  FILETIME file_time = {};
  if (text.empty() || !WinHttpTimeToSystemTime(Wide(text).c_str(), &time) ||
      !SystemTimeToFileTime(&time, &file_time)) {
    return false;
  }
  // FILETIME counts 100 ns from 1601.
  const uint64_t ticks =
      (static_cast<uint64_t>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
  *seconds_since_1970 = static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
  return true;
}

std::string WebLibraryVersion() {
  std::string text = "WinHTTP";
  HMODULE module = GetModuleHandleW(L"winhttp.dll");
  wchar_t path[MAX_PATH] = {};
  if (module == nullptr || GetModuleFileNameW(module, path, MAX_PATH) == 0) return text;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::string data(size, '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT info_size = 0;
  if (size != 0 && GetFileVersionInfoW(path, 0, size, data.data()) &&
      VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &info_size) &&
      info != nullptr) {
    text += " " + std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
            std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
            std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
            std::to_string(LOWORD(info->dwFileVersionLS));
  }
  return text;
}

}  // namespace platform
