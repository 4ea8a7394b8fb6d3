// What the Windows build's fetcher does around each exchange by itself:
// the addresses, --connect-to, the redirects' Location, the cookie engine
// and the decoding of compressed pages, each by the rules the native
// fetcher's library follows.
#include "tessaly_host/net/http_session.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "tessaly_host/net/connect_to.h"
#include "tessaly_host/net/header_lines.h"

namespace hostcli {
namespace {

TEST(HttpSessionTest, AddressesSplitIntoTheirParts) {
  const struct {
    std::string url;
    bool secure;
    std::string host;
    uint16_t port;
    std::string path, query;
  } cases[] = {
      {"https://www.tessaly.com/en-us/download/details.aspx?id=1001", true, "www.tessaly.com", 443,
       "/en-us/download/details.aspx", "?id=1001"},
      {"HTTP://WWW.Tessaly.COM:8080", false, "www.tessaly.com", 8080, "/", ""},
      {"http://user:secret@tessaly.com/a#part", false, "tessaly.com", 80, "/a", ""},
      {"https://[::1]:8443/x?", true, "[::1]", 8443, "/x", "?"},
      {"http://tessaly.com:65535/", false, "tessaly.com", 65535, "/", ""},  // the highest port
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.url);
    WebAddress address;
    ASSERT_TRUE(SplitWebAddress(entry.url, &address));
    EXPECT_EQ(address.secure, entry.secure);
    EXPECT_EQ(address.host, entry.host);
    EXPECT_EQ(address.port, entry.port);
    EXPECT_EQ(address.path, entry.path);
    EXPECT_EQ(address.query, entry.query);
  }
  for (const std::string url :
       {"ftp://tessaly.com/", "https:///path", "https://host:0/", "https://host:65536/",
        "https://host:8o/", "https://[::1/", "www.tessaly.com/en-us/", "https://[::1]x/"}) {
    WebAddress address;
    EXPECT_FALSE(SplitWebAddress(url, &address)) << url;
  }
}

TEST(HttpSessionTest, ALocationIsReadAgainstTheAddressItCameFrom) {
  // The examples of RFC 3986, section 5.4, and what redirects send.
  const std::string base = "http://a/b/c/d;p?q";
  const std::map<std::string, std::string> cases = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"  /padded  ", "http://a/padded"},
      // A scheme begins with a letter: before a colon otherwise, a path.
      {"~g:h", "http://a/b/c/~g:h"},
      {"1g:h", "http://a/b/c/1g:h"},
      {"g~:h", "http://a/b/c/g~:h"},  // nor a byte that no scheme holds
      // A scheme with a relative path: its dot segments go all the same.
      {"http:./g", "http:g"},
      {"http:../g", "http:g"},
      {"http:..", "http:"},
      {"http:.", "http:"},
      {"HTTPS://tessaly.com/en-us/download/details.aspx?id=1002",
       "https://tessaly.com/en-us/download/details.aspx?id=1002"},
  };
  for (const auto& [reference, resolved] : cases) {
    EXPECT_EQ(ResolveReference(base, reference), resolved) << "\"" << reference << "\"";
  }
  EXPECT_EQ(ResolveReference("https://www.tessaly.com", "details.aspx?id=1"),
            "https://www.tessaly.com/details.aspx?id=1");
}

TEST(HttpSessionTest, ConnectToTakesTheFirstEntryThatMatches) {
  std::vector<ConnectToRule> entries;
  for (const std::string text :
       {"www.tessaly.com:443:127.0.0.1:8443", "www.tessaly.com::127.0.0.2:", "[::1]:80:[::2]:81",
        ":8080::9090"}) {
    std::string problem;
    entries.emplace_back();
    ASSERT_TRUE(ParseConnectTo(text, &entries.back(), &problem)) << text << ": " << problem;
  }
  const struct {
    std::string host;
    uint16_t port;
    bool matches;
    std::string connect_host;
    uint16_t connect_port;
  } cases[] = {
      {"www.tessaly.com", 443, true, "127.0.0.1", 8443},
      {"www.tessaly.com", 80, true, "127.0.0.2", 80},
      {"[::1]", 80, true, "[::2]", 81},
      {"tessaly.com", 8080, true, "tessaly.com", 9090},
      {"tessaly.com", 443, false, "", 0},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.host + ":" + std::to_string(entry.port));
    std::string host;
    uint16_t port = 0;
    ASSERT_EQ(ConnectTarget(entries, entry.host, entry.port, &host, &port), entry.matches);
    if (!entry.matches) continue;
    EXPECT_EQ(host, entry.connect_host);
    EXPECT_EQ(port, entry.connect_port);
  }
}

TEST(HttpSessionTest, ConnectToEntriesReadIntoTheirPartsOrSayWhyNot) {
  const struct {
    std::string text;
    std::string host;
    uint16_t port;
    std::string connect_host;
    uint16_t connect_port;
    std::string for_libcurl;
  } readable[] = {
      {"www.tessaly.com:443:127.0.0.1:8443", "www.tessaly.com", 443, "127.0.0.1", 8443,
       "www.tessaly.com:443:127.0.0.1:8443"},
      // Any host, any port: what libcurl takes, to one place or one port.
      {"::127.0.0.1:", "", 0, "127.0.0.1", 0, "::127.0.0.1:"},
      {":443::8443", "", 443, "", 8443, ":443::8443"},
      {"[::1]:0080:[fe80::1]:", "[::1]", 80, "[fe80::1]", 0, "[::1]:80:[fe80::1]:"},
      {"Tessaly.COM:65535::1", "Tessaly.COM", 65535, "", 1, "Tessaly.COM:65535::1"},
  };
  for (const auto& entry : readable) {
    SCOPED_TRACE(entry.text);
    ConnectToRule rule;
    std::string problem;
    ASSERT_TRUE(ParseConnectTo(entry.text, &rule, &problem)) << problem;
    EXPECT_EQ(rule.host, entry.host);
    EXPECT_EQ(rule.port, entry.port);
    EXPECT_EQ(rule.connect_host, entry.connect_host);
    EXPECT_EQ(rule.connect_port, entry.connect_port);
    EXPECT_EQ(LibcurlConnectToEntry(rule), entry.for_libcurl);
  }
  const std::string shape = "takes HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT, not ";
  const std::string ports = ": a port is a number from 1 to 65535";
  const std::string nowhere = ": it needs a CONNECT-TO-HOST, a CONNECT-TO-PORT or both";
  const std::string brackets = ": an IPv6 address goes between [ and ]";
  const std::map<std::string, std::string> unreadable = {
      {"www.tessaly.com:443:127.0.0.1", shape + "\"www.tessaly.com:443:127.0.0.1\""},
      {"a:1:b:2:c", shape + "\"a:1:b:2:c\""},
      {"[::1:80:x:1", shape + "\"[::1:80:x:1\""},
      {"[::1]x:80:y:1", shape + "\"[::1]x:80:y:1\""},
      // A byte after the brackets in the colon's place.
      {"[::1]x80:y:1", shape + "\"[::1]x80:y:1\""},
      {"a:80:[::2]x1", shape + "\"a:80:[::2]x1\""},
      {"a:b:c:d", shape + "\"a:b:c:d\"" + ports},
      {"a:0:c:1", shape + "\"a:0:c:1\"" + ports},
      {"a:1:c:65536", shape + "\"a:1:c:65536\"" + ports},
      {"a:-1:c:1", shape + "\"a:-1:c:1\"" + ports},
      {"a:+1:c:1", shape + "\"a:+1:c:1\"" + ports},
      {"a:0000000000080:c:1", shape + "\"a:0000000000080:c:1\"" + ports},
      // An entry that would send every request where it goes anyway.
      {":::", shape + "\":::\"" + nowhere},
      {"www.tessaly.com:443::", shape + "\"www.tessaly.com:443::\"" + nowhere},
      {"[]:443:b:1", shape + "\"[]:443:b:1\"" + brackets},
      {"a:1:[]:", shape + "\"a:1:[]:\"" + brackets},
  };
  for (const auto& [text, says] : unreadable) {
    ConnectToRule rule;
    std::string problem;
    EXPECT_FALSE(ParseConnectTo(text, &rule, &problem)) << text;
    EXPECT_EQ(problem, says);
  }
}

TEST(HttpSessionTest, HeaderValuesAreFoundInAnyCase) {
  const std::vector<std::string> lines = {"Set-Cookie: a=1", "set-cookie :  b=2 ",
                                          "X-Set-Cookie: no", "Location:/x"};
  EXPECT_EQ(HeaderValues(lines, "Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(HeaderValues(lines, "location"), (std::vector<std::string>{"/x"}));
  EXPECT_TRUE(HeaderValues(lines, "Cookie").empty());
}

// A date reader for the tests: "day N" is N days after the epoch.
bool ReadDay(const std::string& text, int64_t* seconds) {
  if (text.rfind("day ", 0) != 0) return false;
  *seconds = std::stoll(text.substr(4)) * 86400;
  return true;
}

WebAddress Address(const std::string& url) {
  WebAddress address;
  EXPECT_TRUE(SplitWebAddress(url, &address)) << url;
  return address;
}

TEST(HttpSessionTest, CookiesGoBackWhereTheirDomainPathAndSchemeAllow) {
  const int64_t now = 100 * 86400;
  std::vector<Cookie> jar;
  KeepCookies(Address("https://www.tessaly.com/en-us/download/details.aspx?id=1"),
              {"host_only=1; Path=/", "wide=2; Domain=.Tessaly.com; Path=/", "folder=3",
               "secure=4; Secure; HttpOnly; Path=/", "lasting=5; Max-Age=3600; Path=/",
               "dated=6; Expires=day 200; path=/", "  spaced  =  7  ; path=/en-us"},
              now, &ReadDay, &jar);
  ASSERT_EQ(jar.size(), 7u);
  EXPECT_EQ(jar[1].domain, "tessaly.com");
  EXPECT_TRUE(jar[1].include_subdomains);
  EXPECT_FALSE(jar[0].include_subdomains);
  EXPECT_EQ(jar[2].path, "/en-us/download");  // the request's folder
  EXPECT_TRUE(jar[3].secure && jar[3].http_only);
  EXPECT_EQ(jar[4].expires, now + 3600);
  EXPECT_EQ(jar[5].expires, 200 * 86400);
  EXPECT_EQ(jar[6].name, "spaced");

  const struct {
    std::string url;
    std::string header;
  } cases[] = {
      {"https://www.tessaly.com/en-us/download/confirmation.aspx?id=1",
       "folder=3; spaced=7; host_only=1; wide=2; secure=4; lasting=5; dated=6"},
      {"http://www.tessaly.com/en-us/download/x",
       "folder=3; spaced=7; host_only=1; wide=2; "
       "lasting=5; dated=6"},
      {"https://tessaly.com/en-us/download/x", "wide=2"},
      {"https://download.tessaly.com/", "wide=2"},
      {"https://www.tessaly.com/en-usx", "host_only=1; wide=2; secure=4; lasting=5; dated=6"},
      {"https://www.tessaly.com/en-us/downloads",
       "spaced=7; host_only=1; wide=2; secure=4; "
       "lasting=5; dated=6"},
      {"https://eviltessaly.com/", ""},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(CookieHeaderFor(Address(entry.url), jar, now), entry.header) << entry.url;
  }
  // Later, those that expired are not sent and not kept.
  const int64_t later = 300 * 86400;
  EXPECT_EQ(CookieHeaderFor(Address("https://www.tessaly.com/"), jar, later),
            "host_only=1; wide=2; secure=4");
  EXPECT_EQ(LiveCookies(jar, later).size(), 5u);
}

TEST(HttpSessionTest, ACookieIsReplacedRemovedOrRefusedAsItsAttributesSay) {
  const int64_t now = 100 * 86400;
  const WebAddress site = Address("https://www.tessaly.com/");
  const struct {
    std::string name;
    WebAddress from;
    std::string set_cookie;
    std::string header;  // for https://www.tessaly.com/ afterwards
  } cases[] = {
      {"a new value replaces the old", site, "sid=new; Path=/", "sid=new"},
      {"the same name on another path is another cookie", site, "sid=other; Path=/x", "sid=old"},
      {"Max-Age=0 removes it", site, "sid=gone; Max-Age=0", ""},
      {"a negative Max-Age removes it", site, "sid=gone; Max-Age=-1", ""},
      {"an Expires in the past removes it", site, "sid=gone; Expires=day 99", ""},
      {"Max-Age counts before Expires", site, "sid=kept; Max-Age=60; Expires=day 1", "sid=kept"},
      {"an Expires that cannot be read is none", site, "sid=kept; Expires=soon", "sid=kept"},
      {"a Domain elsewhere is refused", site, "evil=1; Domain=example.com", "sid=old"},
      {"a top-level Domain is refused", site, "evil=1; Domain=com", "sid=old"},
      {"a Secure cookie from a plain address is refused", Address("http://www.tessaly.com/"),
       "evil=1; Secure", "sid=old"},
      {"no name is no cookie", site, "=1", "sid=old"},
      {"no = is no cookie", site, "bare", "sid=old"},
      {"a control character ignores the line", site, "sid=new\x01; Path=/", "sid=old"},
      {"a domain cookie of the host's name is another cookie", site,
       "sid=wide; Domain=www.tessaly.com; Path=/", "sid=old; sid=wide"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::vector<Cookie> jar;
    KeepCookies(site, {"sid=old; Path=/"}, now, &ReadDay, &jar);
    KeepCookies(entry.from, {entry.set_cookie}, now, &ReadDay, &jar);
    EXPECT_EQ(CookieHeaderFor(site, jar, now), entry.header);
  }
}

// A redirect on the bare host that sets a domain cookie, then the page it
// leads to setting a host-only one of the same name: two cookies, the domain
// one still sent to www.
TEST(HttpSessionTest, AHostOnlyCookieAndADomainCookieOfOneNameAreKeptApart) {
  const int64_t now = 100 * 86400;
  const WebAddress bare = Address("https://tessaly.com/en-us/download/details.aspx?id=1002");
  const WebAddress www = Address("https://www.tessaly.com/en-us/download/confirmation.aspx");
  std::vector<Cookie> jar;
  KeepCookies(bare, {"tsl_session=wide; Domain=tessaly.com; Path=/"}, now, &ReadDay, &jar);
  KeepCookies(bare, {"tsl_session=bare; Path=/"}, now, &ReadDay, &jar);
  ASSERT_EQ(jar.size(), 2u);
  EXPECT_EQ(CookieHeaderFor(www, jar, now), "tsl_session=wide");
  EXPECT_EQ(CookieHeaderFor(bare, jar, now), "tsl_session=wide; tsl_session=bare");
  // Each is replaced and removed on its own.
  KeepCookies(bare, {"tsl_session=wider; Domain=.tessaly.com; Path=/"}, now, &ReadDay, &jar);
  EXPECT_EQ(CookieHeaderFor(bare, jar, now), "tsl_session=bare; tsl_session=wider");
  KeepCookies(bare, {"tsl_session=; Path=/; Max-Age=0"}, now, &ReadDay, &jar);
  EXPECT_EQ(CookieHeaderFor(bare, jar, now), "tsl_session=wider");
  EXPECT_EQ(CookieHeaderFor(www, jar, now), "tsl_session=wider");
}

TEST(HttpSessionTest, CookiesFromAFileCountAsTheirFieldsSay) {
  Cookie host_only;
  host_only.domain = "www.tessaly.com";
  host_only.name = "a";
  host_only.value = "1";
  Cookie wide = host_only;
  wide.domain = "tessaly.com";
  wide.include_subdomains = true;
  wide.name = "b";
  Cookie stale = wide;
  stale.name = "c";
  stale.expires = 50;
  const std::vector<Cookie> jar = {host_only, wide, stale};
  EXPECT_EQ(CookieHeaderFor(Address("https://www.tessaly.com/"), jar, 100), "a=1; b=1");
  EXPECT_EQ(CookieHeaderFor(Address("https://tessaly.com/"), jar, 100), "b=1");
  EXPECT_EQ(CookieHeaderFor(Address("https://www.tessaly.com/"), jar, 10), "a=1; b=1; c=1");
}

// `text` compressed by zlib with `window_bits` (31: gzip, 15: zlib, -15: bare).
std::string Compressed(const std::string& text, int window_bits) {
  z_stream stream = {};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(HttpSessionTest, CompressedPagesAreDecodedAsTheirEncodingsSay) {
  // A part that comes again and again 20,000 bytes on, past the first 64 KiB
  // decoded: its copies are told by a distance that only the format's whole
  // 32 KiB window reaches.
  std::string unrepeated;
  for (uint32_t state = 1; unrepeated.size() < 20000;) {
    state = state * 1103515245u + 12345u;
    unrepeated += static_cast<char>('a' + (state >> 16) % 26);
  }
  const std::string page = "<html>" + std::string(5000, 'x') + unrepeated + unrepeated +
                           unrepeated + unrepeated + "Additional Information</html>";
  const struct {
    std::string name;
    std::vector<std::string> encodings;
    std::string body;
  } cases[] = {
      {"gzip", {"gzip"}, Compressed(page, 31)},
      {"x-gzip, in capitals", {"X-GZIP"}, Compressed(page, 31)},
      {"two gzip members",
       {"gzip"},
       Compressed(page.substr(0, 100), 31) + Compressed(page.substr(100), 31)},
      {"deflate with zlib's wrapper", {"deflate"}, Compressed(page, 15)},
      {"bare deflate", {"deflate"}, Compressed(page, -15)},
      {"two encodings on one line", {"deflate, gzip"}, Compressed(Compressed(page, 15), 31)},
      {"two encodings on two lines", {"gzip", "deflate"}, Compressed(Compressed(page, 31), 15)},
      {"identity", {"identity"}, page},
      {"none", {}, page},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::string body = entry.body;
    std::string error;
    bool too_large = true;
    ASSERT_TRUE(DecodeContent(entry.encodings, 1 << 20, &body, &error, &too_large)) << error;
    EXPECT_EQ(body, page);
    EXPECT_FALSE(too_large);
  }
}

TEST(HttpSessionTest, APageThatCannotBeDecodedSaysWhy) {
  const std::string page(3 << 20, 'x');
  const std::string gzip = Compressed(page, 31);
  const struct {
    std::string name;
    std::vector<std::string> encodings;
    std::string body;
    size_t max_bytes;
    std::string error;
    bool too_large;
  } cases[] = {
      {"an encoding not built in",
       {"br"},
       "\x0b\x02\x80",
       1 << 20,
       "the page is encoded as br, which this build does not decode",
       false},
      {"not gzip at all",
       {"gzip"},
       "<html>plain</html>",
       1 << 20,
       "the page's gzip encoding is broken",
       false},
      {"cut short",
       {"gzip"},
       gzip.substr(0, gzip.size() / 2),
       16 << 20,
       "the page's gzip encoding is broken",
       false},
      {"larger than allowed once decoded",
       {"gzip"},
       gzip,
       1 << 20,
       "the page is larger than 1 MiB",
       true},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::string body = entry.body;
    std::string error;
    bool too_large = false;
    EXPECT_FALSE(DecodeContent(entry.encodings, entry.max_bytes, &body, &error, &too_large));
    EXPECT_EQ(error, entry.error);
    EXPECT_EQ(too_large, entry.too_large);
  }
}

}  // namespace
}  // namespace hostcli
