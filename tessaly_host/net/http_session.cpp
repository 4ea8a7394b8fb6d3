#include "tessaly_host/net/http_session.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "tessaly_host/kit/strings.h"
#include "tessaly_host/net/fetch.h"
#include "text/text.h"

namespace hostcli {

namespace {

bool IsIpAddress(const std::string& host) {
  if (!host.empty() && host[0] == '[') return true;
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

// RFC 6265, section 5.1.3: `host` is `domain` or lies beneath it.
bool DomainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return !IsIpAddress(host) && host.size() > domain.size() &&
         host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265, section 5.1.4, as libcurl reads it: a cookie path's last "/"
// does not count ("/a/" matches "/a").
bool PathMatches(const std::string& request_path, std::string_view cookie_path) {
  if (cookie_path.size() > 1 && cookie_path.back() == '/') cookie_path.remove_suffix(1);
  if (request_path.compare(0, cookie_path.size(), cookie_path) != 0) return false;
  return request_path.size() == cookie_path.size() || cookie_path.back() == '/' ||
         request_path[cookie_path.size()] == '/';
}

// RFC 6265, section 5.1.4: the folder of the request's path.
std::string DefaultPath(const std::string& request_path) {
  const size_t last = request_path.rfind('/');
  if (request_path.empty() || request_path[0] != '/' || last == 0) return "/";
  return request_path.substr(0, last);
}

bool Expired(const Cookie& cookie, int64_t now) {
  return cookie.expires != 0 && cookie.expires <= now;
}

// One Set-Cookie value into `jar`.
void KeepCookie(const WebAddress& address, const std::string& value, int64_t now,
                DateReader read_date, std::vector<Cookie>* jar) {
  // A control character but the tab: the whole line is ignored (RFC 6265bis,
  // section 5.6), as libcurl ignores it.
  if (HoldsControlCharacter(value)) return;
  const std::vector<std::string_view> fields = SplitAt(value, ';');
  const size_t equals = fields[0].find('=');
  if (equals == std::string::npos) return;
  Cookie cookie;
  cookie.name = TrimBlanks(fields[0].substr(0, equals));
  cookie.value = TrimBlanks(fields[0].substr(equals + 1));
  if (cookie.name.empty()) return;
  cookie.domain = address.host;
  cookie.path = DefaultPath(address.path);
  bool has_max_age = false;
  bool expired = false;
  for (size_t i = 1; i < fields.size(); ++i) {
    const size_t split = fields[i].find('=');
    const std::string name = text::LowerAscii(TrimBlanks(fields[i].substr(0, split)));
    const std::string argument(
        split == std::string::npos ? std::string_view() : TrimBlanks(fields[i].substr(split + 1)));
    if (name == "domain" && !argument.empty()) {
      std::string domain = text::LowerAscii(argument);
      if (domain[0] == '.') domain.erase(0, 1);
      // Not the host's, or a name with no dot in it (a top-level domain).
      if (!DomainMatches(address.host, domain) ||
          (domain.find('.') == std::string::npos && domain != address.host)) {
        return;
      }
      cookie.domain = domain;
      cookie.include_subdomains = !IsIpAddress(domain);
    } else if (name == "path") {
      // A path that is none is the top, as libcurl takes it (RFC 6265 would
      // take the request's folder).
      cookie.path = !argument.empty() && argument[0] == '/' ? argument : "/";
    } else if (name == "max-age") {
      const bool negative = !argument.empty() && argument[0] == '-';
      const std::string digits = negative ? argument.substr(1) : argument;
      if (!IsDigits(digits)) continue;
      has_max_age = true;
      // Longer than twelve digits is as good as forever.
      constexpr long long kForever = INT64_C(999999999999);
      long long seconds = kForever;
      if (digits.size() <= 12) ReadWholeNumber(digits, 0, kForever, &seconds);
      expired = negative || seconds == 0;
      cookie.expires = expired ? 0 : now + seconds;
    } else if (name == "expires" && !has_max_age) {
      int64_t when = 0;
      if (read_date == nullptr || !read_date(argument, &when)) continue;
      expired = when <= now;
      cookie.expires = expired ? 0 : when;
    } else if (name == "secure") {
      cookie.secure = true;
    } else if (name == "httponly") {
      cookie.http_only = true;
    }
  }
  if (cookie.secure && !address.secure) return;
  jar->erase(std::remove_if(jar->begin(), jar->end(),
                            [&cookie](const Cookie& kept) {
                              // A host-only cookie and a domain cookie
                              // of one name and domain are two cookies.
                              return kept.name == cookie.name && kept.domain == cookie.domain &&
                                     kept.include_subdomains == cookie.include_subdomains &&
                                     kept.path == cookie.path;
                            }),
             jar->end());
  if (!expired) jar->push_back(cookie);
}

// Inflates `data` with zlib's `window_bits` into `output`: false when it is
// broken, or larger than `max_bytes` (then `too_large`).
bool Inflate(const std::string& data, int window_bits, size_t max_bytes, std::string* output,
             bool* too_large) {
  z_stream stream = {};
  if (inflateInit2(&stream, window_bits) != Z_OK) return false;
  output->clear();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  char buffer[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    result = inflate(&stream, Z_NO_FLUSH);
    output->append(buffer, sizeof(buffer) - stream.avail_out);
    if (output->size() > max_bytes) {
      *too_large = true;
      result = Z_MEM_ERROR;
    }
    // Several gzip members one after the other make one page.
    if (result == Z_STREAM_END && stream.avail_in > 0 && window_bits > 15) {
      result = inflateReset(&stream);
    } else if (result == Z_BUF_ERROR && stream.avail_in == 0) {
      break;  // the data ended early
    }
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace

void KeepCookies(const WebAddress& address, const std::vector<std::string>& set_cookie_values,
                 int64_t now, DateReader read_date, std::vector<Cookie>* jar) {
  for (const std::string& value : set_cookie_values) {
    KeepCookie(address, value, now, read_date, jar);
  }
}

std::string CookieHeaderFor(const WebAddress& address, const std::vector<Cookie>& jar,
                            int64_t now) {
  std::vector<const Cookie*> sent;
  for (const Cookie& cookie : jar) {
    const bool host_matches = cookie.include_subdomains ? DomainMatches(address.host, cookie.domain)
                                                        : address.host == cookie.domain;
    if (host_matches && PathMatches(address.path, cookie.path) &&
        (!cookie.secure || address.secure) && !Expired(cookie, now)) {
      sent.push_back(&cookie);
    }
  }
  std::stable_sort(sent.begin(), sent.end(), [](const Cookie* a, const Cookie* b) {
    return a->path.size() > b->path.size();
  });
  std::string header;
  for (const Cookie* cookie : sent) {
    header += (header.empty() ? "" : "; ") + cookie->name + "=" + cookie->value;
  }
  return header;
}

std::vector<Cookie> LiveCookies(const std::vector<Cookie>& jar, int64_t now) {
  std::vector<Cookie> live;
  for (const Cookie& cookie : jar) {
    if (!Expired(cookie, now)) live.push_back(cookie);
  }
  return live;
}

const char kAcceptedEncodings[] = "gzip, deflate";

bool DecodeContent(const std::vector<std::string>& encodings, size_t max_bytes, std::string* body,
                   std::string* error, bool* too_large) {
  *too_large = false;
  std::vector<std::string> applied;
  for (const std::string& value : encodings) {
    for (std::string_view part : SplitAt(value, ',')) {
      const std::string coding = text::LowerAscii(TrimBlanks(part));
      if (!coding.empty() && coding != "identity") applied.push_back(coding);
    }
  }
  // The last encoding applied is undone first.
  for (auto coding = applied.rbegin(); coding != applied.rend(); ++coding) {
    std::string decoded;
    bool done = false;
    if (*coding == "gzip" || *coding == "x-gzip") {
      done = Inflate(*body, 15 + 16, max_bytes, &decoded, too_large);
    } else if (*coding == "deflate") {
      // Meant with zlib's wrapper; some servers send the bare stream.
      done = Inflate(*body, 15, max_bytes, &decoded, too_large) ||
             (!*too_large && Inflate(*body, -15, max_bytes, &decoded, too_large));
    } else {
      *error = "the page is encoded as " + *coding + ", which this build does not decode";
      return false;
    }
    if (!done) {
      *error =
          *too_large ? PageTooLarge(max_bytes) : "the page's " + *coding + " encoding is broken";
      return false;
    }
    body->swap(decoded);
  }
  return true;
}

}  // namespace hostcli
