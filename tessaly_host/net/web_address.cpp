/*
 * Cuts address text into its parts and resolves a reference against a base. Both public functions
 * build on SplitReference, which accepts any text and judges nothing. SplitWebAddress then adds
 * the demands on scheme, host and port, while ResolveReference only rebuilds text, so its result
 * must go through SplitWebAddress before it is used as a web address.
 */
#include "tessaly_host/net/web_address.h"

#include "tessaly_host/kit/strings.h"
#include "text/text.h"

namespace hostcli {

namespace {

// A URI reference in the parts of RFC 3986's section 5.2.
struct Reference {
  std::string scheme;  // without its ":"
  bool has_authority = false;
  std::string authority;
  std::string path;
  // Kept apart from an empty query: "/a?" has one and "/a" has none, and only the first gets its
  // "?" back when rebuilt.
  bool has_query = false;
  std::string query;  // without its "?"
};

Reference SplitReference(const std::string& text) {
  Reference parts;
  std::string rest = text.substr(0, text.find('#'));
  const size_t colon = rest.find(':');
  // A colon ends a scheme only when it comes before any "/" or "?", so "a/b:c" stays a path. With
  // neither present, npos is larger than any position and the test holds.
  if (colon != std::string::npos && colon > 0 && rest.find_first_of("/?") > colon) {
    bool scheme = (rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z');
    for (size_t i = 1; i < colon && scheme; ++i) {
      const char c = rest[i];
      scheme = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    }
    if (scheme) {
      parts.scheme = text::LowerAscii(rest.substr(0, colon));
      rest = rest.substr(colon + 1);
    }
  }
  if (rest.compare(0, 2, "//") == 0) {
    const size_t end = rest.find_first_of("/?", 2);
    parts.has_authority = true;
    parts.authority = rest.substr(2, end == std::string::npos ? end : end - 2);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
  }
  const size_t question = rest.find('?');
  parts.path = rest.substr(0, question);
  if (question != std::string::npos) {
    parts.has_query = true;
    parts.query = rest.substr(question + 1);
  }
  return parts;
}

// RFC 3986, section 5.2.4.
std::string RemoveDotSegments(std::string input) {
  std::string output;
  // Moves one segment at a time from input to output: "/a/b/../c" builds "/a/b", the ".." cuts
  // that back to "/a", and the result is "/a/c".
  while (!input.empty()) {
    if (input.compare(0, 3, "../") == 0) {
      input.erase(0, 3);
    } else if (input.compare(0, 2, "./") == 0) {
      input.erase(0, 2);
    } else if (input.compare(0, 3, "/./") == 0) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
      // A closing "/.." leaves a "/", so "/a/b/.." becomes "/a/". With nothing left to cut, output
      // stays empty: "/../x" gives "/x".
      input = input.size() == 3 ? "/" : input.substr(3);
      const size_t cut = output.rfind('/');
      output.resize(cut == std::string::npos ? 0 : cut);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // The search skips a leading "/", so each turn takes at least one character and the loop
      // ends.
      const size_t end = input.find('/', input[0] == '/' ? 1 : 0);
      output += input.substr(0, end);
      input = end == std::string::npos ? std::string() : input.substr(end);
    }
  }
  return output;
}

}  // namespace

bool SplitWebAddress(const std::string& url, WebAddress* address) {
  const Reference parts = SplitReference(url);
  if ((parts.scheme != "http" && parts.scheme != "https") || !parts.has_authority) return false;
  *address = WebAddress();
  address->secure = parts.scheme == "https";
  // Drops any user information before the "@". Without one, npos + 1 wraps to 0 and the whole
  // authority is kept.
  std::string authority = parts.authority.substr(parts.authority.rfind('@') + 1);
  std::string port;
  // Brackets are handled first, as the colons inside them are no port separator: "[::1]:8080"
  // gives host "[::1]" and port "8080".
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      port = authority.substr(close + 2);
    }
    authority.resize(close + 1);
  } else if (authority.find(':') != std::string::npos) {
    port = authority.substr(authority.find(':') + 1);
    authority.resize(authority.find(':'));
  }
  long long number = address->secure ? 443 : 80;
  if (authority.empty() ||
      (!port.empty() && (port.size() > 5 || !ReadWholeNumber(port, 1, 65535, &number)))) {
    return false;
  }
  address->host = text::LowerAscii(authority);
  address->port = static_cast<uint16_t>(number);
  address->path = parts.path.empty() ? "/" : parts.path;
  address->query = parts.has_query ? "?" + parts.query : std::string();
  return true;
}

std::string ResolveReference(const std::string& base, const std::string& reference) {
  const Reference b = SplitReference(base);
  const Reference r = SplitReference(std::string(TrimBlanks(reference)));
  Reference t;
  if (!r.scheme.empty()) {
    t = r;
    t.path = RemoveDotSegments(r.path);
  } else {
    t.scheme = b.scheme;
    if (r.has_authority) {
      t.has_authority = true;
      t.authority = r.authority;
      t.path = RemoveDotSegments(r.path);
      t.has_query = r.has_query;
      t.query = r.query;
    } else {
      t.has_authority = b.has_authority;
      t.authority = b.authority;
      if (r.path.empty()) {
        t.path = b.path;
        t.has_query = r.has_query || b.has_query;
        t.query = r.has_query ? r.query : b.query;
      } else {
        if (r.path[0] == '/') {
          t.path = RemoveDotSegments(r.path);
        } else if (b.has_authority && b.path.empty()) {
          t.path = RemoveDotSegments("/" + r.path);
        } else {
          // Replaces what follows the base path's last "/": "c" against "/a/b" gives "/a/c".
          t.path = RemoveDotSegments(b.path.substr(0, b.path.rfind('/') + 1) + r.path);
        }
        t.has_query = r.has_query;
        t.query = r.query;
      }
    }
  }
  std::string resolved = t.scheme + ":";
  if (t.has_authority) resolved += "//" + t.authority;
  resolved += t.has_authority && t.path.empty() ? "/" : t.path;
  if (t.has_query) resolved += "?" + t.query;
  return resolved;
}

}  // namespace hostcli
