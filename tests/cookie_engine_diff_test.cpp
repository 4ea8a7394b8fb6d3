// The Windows build's cookie engine (http_session.h) against libcurl's, the
// native fetcher's: the same sequences of Set-Cookie lines and follow-up
// addresses through both, and the same cookies sent at every request.
// libcurl's side makes real requests to a small server on the loopback
// interface, which answers each with the step's Set-Cookie lines and keeps
// the Cookie header that came; ours keeps and sends by the same steps.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback.h"
#include "tessaly_host/kit/strings.h"
#include "tessaly_host/net/http_session.h"

namespace hostcli {
namespace {

// One request: its address, and the Set-Cookie lines of its answer.
struct Step {
  // The host decides which cookies apply, though every request ends up at the loopback server.
  std::string url;
  // Header values without the "Set-Cookie: " name. An empty list makes a step that just shows what
  // is sent by then.
  std::vector<std::string> set_cookies;
};

// Shared by the test's thread and the serving thread: the mutex guards `answer` and
// `cookies_received`, and `stop` is atomic. `listener` and `port` are set before the thread starts
// and need no lock.
struct Server {
  platform::SocketHandle listener = platform::kNoSocket;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<std::string> answer;  // the Set-Cookie lines of the next answer
  // One entry for each connection served, empty when no Cookie header came, so that the index is
  // the step's index.
  std::vector<std::string> cookies_received;
  std::thread thread;
};

std::string CookieHeaderOf(const std::string& head) {
  for (std::string_view line : SplitAt(head, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    // The whole name before the colon is compared, so "Set-Cookie" or a request line with a colon
    // in it does not match.
    if (colon != std::string_view::npos && SameIgnoringAsciiCase(line.substr(0, colon), "Cookie")) {
      return std::string(TrimBlanks(line.substr(colon + 1)));
    }
  }
  return std::string();
}

void Serve(Server* server) {
  while (!server->stop) {
    // The wait is bounded so that the loop gets back to `stop`; an endless one would keep TearDown
    // waiting in join.
    const platform::SocketHandle connection = platform::AcceptWithin(server->listener, 100);
    if (connection == platform::kNoSocket) continue;
    std::string head;
    char buffer[4096];
    // A request may arrive in pieces, so reading goes on until the blank line that ends the head.
    // The requests here have no body to read after it.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const long received = platform::ReceiveWithin(connection, buffer, sizeof(buffer), 5000);
      if (received <= 0) break;
      head.append(buffer, static_cast<size_t>(received));
    }
    // The loop reads one request per connection. "Connection: close" makes libcurl open a new one
    // for the next step instead of reusing this one.
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n";
    {
      std::lock_guard<std::mutex> lock(server->mutex);
      // Noted before the answer goes out, so the entry is there by the time curl_easy_perform
      // returns in the test's thread.
      server->cookies_received.push_back(CookieHeaderOf(head));
      for (const std::string& line : server->answer) answer += "Set-Cookie: " + line + "\r\n";
    }
    answer += "\r\n";
    platform::SendAll(connection, answer.data(), answer.size());
    platform::CloseSocket(connection);
  }
}

// The cookies of a Cookie header, in order of name and value: the order
// among cookies of equal paths is each engine's own.
std::vector<std::string> CookiesOf(const std::string& header) {
  std::vector<std::string> cookies;
  // Without this, the loop would turn an empty header into one cookie with an empty text.
  if (header.empty()) return cookies;
  size_t start = 0;
  while (true) {
    const size_t end = header.find("; ", start);
    // For the last cookie `end` is npos, and the huge length makes substr take the rest. "b=2;
    // a=1" gives "b=2" and "a=1", sorted afterwards to "a=1", "b=2".
    cookies.push_back(header.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  std::sort(cookies.begin(), cookies.end());
  return cookies;
}

// Handed to KeepCookies as its date reader. With libcurl's own parser on both sides, a difference
// in an Expires case comes from the cookie rules and not from reading the date.
bool CurlDate(const std::string& text, int64_t* seconds) {
  const time_t when = curl_getdate(text.c_str(), nullptr);
  if (when == -1) return false;
  *seconds = when;
  return true;
}

class CookieEngineDiffTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    server_.listener = platform::ListenOnLoopback(&server_.port);
    ASSERT_NE(server_.listener, platform::kNoSocket);
    // Started last, since Serve uses the listener at once.
    server_.thread = std::thread(Serve, &server_);
  }
  void TearDown() override {
    server_.stop = true;
    // The thread must have ended before its listener is closed. It is not joinable when SetUp
    // failed before starting it, and TearDown runs even then.
    if (server_.thread.joinable()) server_.thread.join();
    platform::CloseSocket(server_.listener);
    curl_global_cleanup();
  }

  // What libcurl sent at each step, with a cookie engine of its own.
  std::vector<std::string> ThroughLibcurl(const std::vector<Step>& steps) {
    // One handle for all steps of a case carries the cookies from request to request; a new one
    // per call starts the next case without any.
    CURL* curl = curl_easy_init();
    EXPECT_NE(curl, nullptr);
    // The entry reads host:port:new host:new port, and the first two left blank match every
    // address. The connection goes to the loopback server while the URL's host still counts for
    // the cookies, and no name is looked up.
    curl_slist* connect_to =
        curl_slist_append(nullptr, ("::127.0.0.1:" + std::to_string(server_.port)).c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Setting this option turns on the handle's cookie engine; without it libcurl would ignore the
    // Set-Cookie lines.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    for (const Step& step : steps) {
      {
        std::lock_guard<std::mutex> lock(server_.mutex);
        // Must be in place before the request starts, as Serve copies it into the answer while
        // handling that request.
        server_.answer = step.set_cookies;
      }
      curl_easy_setopt(curl, CURLOPT_URL, step.url.c_str());
      EXPECT_EQ(curl_easy_perform(curl), CURLE_OK) << step.url;
    }
    // The handle goes first because libcurl keeps using the caller's list rather than a copy of
    // its own.
    curl_easy_cleanup(curl);
    curl_slist_free_all(connect_to);
    std::lock_guard<std::mutex> lock(server_.mutex);
    std::vector<std::string> sent;
    // The swap also empties the server's record, which outlives the case. Otherwise the next case
    // would begin with this one's headers and its count would be wrong.
    sent.swap(server_.cookies_received);
    return sent;
  }

  Server server_;
};

// What our engine sends at each step.
std::vector<std::string> ThroughOurEngine(const std::vector<Step>& steps) {
  // One time for all steps, so no cookie runs out between two of them by the clock.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::vector<Cookie> jar;
  std::vector<std::string> sent;
  for (const Step& step : steps) {
    WebAddress address;
    EXPECT_TRUE(SplitWebAddress(step.url, &address)) << step.url;
    // Sent before this step's own cookies are kept, as in a real exchange: a cookie set at step 1
    // shows at step 2 at the earliest.
    sent.push_back(CookieHeaderFor(address, jar, now));
    KeepCookies(address, step.set_cookies, now, &CurlDate, &jar);
  }
  return sent;
}

// No case spells out the cookies it expects: libcurl's are the measure, and the names of the cases
// say which rule each is about.
TEST_F(CookieEngineDiffTest, BothEnginesSendTheSameCookiesAtEveryStep) {
  const std::string www = "http://www.tessaly.com";
  const std::string bare = "http://tessaly.com";
  // In the first case the www address gets "wide" alone, since "bare" was set without a Domain and
  // belongs to tessaly.com itself. The fourth step, back at tessaly.com, gets both. Among the path
  // cases, "/en-usx" begins with "/en-us" but does not lie beneath it, so `p` stays away there.
  const struct {
    std::string name;
    std::vector<Step> steps;
  } cases[] = {
      {"a domain cookie and a host-only one of the same name are two",
       {{bare + "/en-us/download/details.aspx?id=1002",
         {"tsl_session=wide; Domain=tessaly.com; Path=/"}},
        {bare + "/en-us/download/details.aspx?id=1002&via=302", {"tsl_session=bare; Path=/"}},
        {www + "/en-us/download/confirmation.aspx?id=1002", {}},
        {bare + "/en-us/download/confirmation.aspx?id=1002", {}},
        {"http://download.tessaly.com/", {}}}},
      {"a host-only cookie first, then a domain cookie of its name",
       {{www + "/", {"sid=host; Path=/"}},
        {www + "/", {"sid=wide; Domain=.Tessaly.COM; Path=/"}},
        {www + "/", {}},
        {bare + "/", {}}}},
      {"a new value replaces the old; another path is another cookie",
       {{www + "/", {"sid=old; Path=/"}},
        {www + "/", {"sid=new; Path=/", "sid=deep; Path=/en-us"}},
        {www + "/en-us/x", {}},
        {www + "/", {}}}},
      {"Max-Age=0, a negative Max-Age and a past Expires remove it",
       {{www + "/", {"a=1; Path=/", "b=1; Path=/", "c=1; Path=/", "d=1; Path=/"}},
        {www + "/",
         {"a=; Max-Age=0; Path=/", "b=; Max-Age=-5; Path=/",
          "c=; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Path=/"}},
        {www + "/", {}}}},
      {"a future Expires keeps it; Max-Age counts before Expires",
       {{www + "/",
         {"later=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Path=/",
          "kept=1; Max-Age=600; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Path=/",
          "gone=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Max-Age=0; Path=/"}},
        {www + "/", {}}}},
      {"a path matches itself and what lies beneath it",
       {{www + "/", {"p=1; Path=/en-us", "q=1; Path=/en-us/", "r=1"}},
        {www + "/en-us", {}},
        {www + "/en-us/", {}},
        {www + "/en-usx", {}},
        {www + "/en-us/download/details.aspx", {}},
        {www + "/", {}}}},
      {"without Path, the request's folder",
       {{www + "/en-us/download/details.aspx?id=1",
         {"folder=1", "relative=1; Path=relative", "empty=1; Path="}},
        {www + "/en-us/download/confirmation.aspx", {}},
        {www + "/en-us/downloads", {}},
        {www + "/en-us/", {}}}},
      {"a Secure cookie from a plain address, a Domain elsewhere, no name: refused",
       {{www + "/",
         {"secure=1; Secure; Path=/", "evil=1; Domain=example.com; Path=/", "=1", "bare",
          "kept=1; Path=/; HttpOnly"}},
        {www + "/", {}}}},
      {"a Domain of another part of the site is refused",
       {{www + "/", {"sub=1; Domain=download.tessaly.com; Path=/"}},
        {"http://download.tessaly.com/", {}},
        {www + "/", {}}}},
      {"a control character anywhere in the line: ignored",
       {{www + "/", {"sid=a\x01z; Path=/", "ok=1; Path=/\x7f"}}, {www + "/", {}}}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    const std::vector<std::string> ours = ThroughOurEngine(entry.steps);
    const std::vector<std::string> libcurls = ThroughLibcurl(entry.steps);
    // Ends the test before the loop below could read past the end of `libcurls`; `ours` has one
    // entry per step by construction.
    ASSERT_EQ(libcurls.size(), entry.steps.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      // Compared as sorted lists, while the message shows both headers in the order they were
      // sent.
      EXPECT_EQ(CookiesOf(ours[i]), CookiesOf(libcurls[i]))
          << "step " << i + 1 << ", " << entry.steps[i].url << ": ours \"" << ours[i]
          << "\", libcurl's \"" << libcurls[i] << "\"";
    }
  }
}

}  // namespace
}  // namespace hostcli
