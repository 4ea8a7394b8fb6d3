// tessaly-host --http against a real web server: nginx on the loopback
// interface, started by each test in a folder of its own (prefix, config,
// logs, pid file, pages) at a port free at that moment, and stopped by its
// process id. It serves the bundled site over TLS (a certificate made for the
// test) and HTTP/2: every details page pre-compressed and sent gzip-encoded
// whether asked for or not, the others compressed when asked; the redirects
// of the site's manifest, each setting the session cookie; every confirmation
// page refused (403) without that cookie. Beside the site: a page that needs
// a cookie no page sets (&gate=1), a page that trickles (&slow=1), and busy
// answers with Retry-After (&busy=503, &busy=429).
//
// Stateful answers (a server that fails twice, then answers) are served by
// the project's own small server, in tessaly_host_test.cpp: nginx answers
// every request alike.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback.h"
#include "reference_host/reference_host.h"
#include "tests/tessaly_host_runner.h"

namespace {

using namespace hosttest;  // the runner is these tests' vocabulary

constexpr char kSessionCookie[] = "tsl_session";

// The parts of a site address: host, path and the download's id.
struct Address {
  std::string host;
  std::string path;
  std::string id;
};

Address Parse(const std::string& url) {
  Address address;
  const size_t host_start = url.find("://") + 3;
  const size_t path_start = url.find('/', host_start);
  address.host = url.substr(host_start, path_start - host_start);
  const size_t query = url.find('?', path_start);
  address.path = url.substr(path_start, query - path_start);
  const size_t id = url.find("id=", query);
  if (id != std::string::npos) address.id = url.substr(id + 3, url.find('&', id) - id - 3);
  return address;
}

// The key nginx looks a request up by: host, path and id, whatever else the
// query holds. nginx's maps ignore case, and so does this key (en-US and
// en-us give the same page).
std::string KeyOf(const Address& address) {
  std::string key = address.host + address.path + "?id=" + address.id;
  for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return key;
}

// The value of the Set-Cookie line among a fixture page's headers.
std::string SetCookieOf(const std::string& headers) {
  const std::string name = "Set-Cookie: ";
  const size_t at = headers.find(name);
  if (at == std::string::npos) return std::string();
  const size_t start = at + name.size();
  return headers.substr(start, headers.find("\r\n", start) - start);
}

std::string MapBlock(const std::string& source, const std::string& variable,
                     const std::map<std::string, std::string>& entries) {
  std::string block = "  map \"" + source + "\" " + variable + " {\n    default \"\";\n";
  for (const auto& entry : entries) {
    block += "    \"" + entry.first + "\" \"" + entry.second + "\";\n";
  }
  return block + "  }\n";
}

class NginxTest : public TessalyHostTest {
 protected:
  void SetUp() override {
    if (!TESSALY_HOST_HAS_HTTP) GTEST_SKIP() << "tessaly-host is built without --http";
    TessalyHostTest::SetUp();
    environment_ = kDirectNetwork + " " + environment_;
    server_ = dir_ / "nginx";
    fs::create_directories(server_ / "site" / "pages");
    fs::create_directories(server_ / "temp");
    std::string log;
    ASSERT_TRUE(MakeCertificate(server_, &log)) << log;
    ASSERT_TRUE(WritePages()) << error_;
    // A port that was free a moment ago may be taken by then: try another.
    for (int attempt = 0; attempt < 5 && pid_.empty(); ++attempt) StartNginx();
    ASSERT_FALSE(pid_.empty()) << ReadFile(server_ / "error.log") << ReadFile(server_ / "out.log");
  }
  void TearDown() override {
    StopNginx();
    TessalyHostTest::TearDown();
  }

  // The bundled site's pages as files nginx serves, and the maps that route
  // each request to its page, its redirect, its cookie.
  bool WritePages() {
    refhost::ResetHost();
    if (!refhost::LoadSite((kSite / "manifest.txt").string(), &error_)) return false;
    std::map<std::string, std::string> pages, redirects, cookies, guarded;
    int count = 0;
    for (const auto& entry : refhost::Host().pages) {
      const std::string& url = entry.first;
      const refhost::Page& page = entry.second;
      const std::string file = "/pages/page-" + std::to_string(++count) + ".html";
      WriteFile(server_ / "site" / file.substr(1), page.text);
      const Address address = Parse(url);
      const bool details = address.path.find("details.aspx") != std::string::npos;
      if (details && !page.text.empty()) {
        const std::string compress =
            "gzip -9 -n -k " + Quoted((server_ / "site" / file.substr(1)).string());
        if (std::system(compress.c_str()) != 0) {
          error_ = "gzip failed";
          return false;
        }
      }
      if (!details) guarded[KeyOf(address)] = "1";
      if (page.location != url) {
        redirects[KeyOf(address)] = page.location;
        cookies[KeyOf(address)] = SetCookieOf(page.headers);
        pages[KeyOf(Parse(page.location))] = file;
      } else {
        pages[KeyOf(address)] = file;
        cookies[KeyOf(address)] = SetCookieOf(page.headers);
      }
    }
    // The server sets $site_key before any rewrite: the Set-Cookie header is
    // looked up once the page is found, under its internal path.
    const std::string key = "$site_key";
    maps_ = MapBlock(key, "$page", pages) + MapBlock(key, "$redirect_to", redirects) +
            MapBlock(key, "$set_cookie", cookies) + MapBlock(key, "$guarded", guarded);
    return true;
  }

  void StartNginx() {
    uint16_t port = 0;
    const platform::SocketHandle probe = platform::ListenOnLoopback(&port);
    if (probe == platform::kNoSocket) return;
    platform::CloseSocket(probe);
    const std::string prefix = server_.string();
    const std::string config =
        "daemon off;\n"
        "worker_processes 1;\n"
        "pid " +
        prefix +
        "/nginx.pid;\n"
        "error_log " +
        prefix +
        "/error.log;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  default_type text/html;\n"
        "  log_format seen '$host$request_uri $status $server_protocol "
        "ae=[$http_accept_encoding] ce=[$sent_http_content_encoding] cookie=[$http_cookie]';\n"
        "  access_log " +
        prefix +
        "/access.log seen;\n"
        "  client_body_temp_path " +
        prefix +
        "/temp/body;\n"
        "  proxy_temp_path " +
        prefix +
        "/temp/proxy;\n"
        "  fastcgi_temp_path " +
        prefix +
        "/temp/fastcgi;\n"
        "  uwsgi_temp_path " +
        prefix +
        "/temp/uwsgi;\n"
        "  scgi_temp_path " +
        prefix +
        "/temp/scgi;\n"
        "  gzip on;\n"
        "  gzip_min_length 1;\n"
        "  map_hash_bucket_size 256;\n" +
        maps_ + "  map \"$guarded:$cookie_" + kSessionCookie +
        "\" $refused { default 0; \"1:\" 1; }\n"
        "  map \"$arg_gate:$cookie_" +
        kSessionCookie +
        "\" $gate_closed { default 0; \"1:\" 1; }\n"
        "  map $arg_slow $rate { default 0; 1 150; }\n"
        "  server {\n"
        "    listen 127.0.0.1:" +
        std::to_string(port) +
        " ssl http2;\n"
        "    server_name www.tessaly.com tessaly.com;\n"
        "    ssl_certificate " +
        prefix +
        "/cert.pem;\n"
        "    ssl_certificate_key " +
        prefix +
        "/key.pem;\n"
        "    root " +
        prefix +
        "/site;\n"
        "    set $site_key \"$host$uri?id=$arg_id\";\n"
        "    add_header Set-Cookie $set_cookie;\n"
        "    location / {\n"
        "      if ($arg_busy = 503) { add_header Retry-After 2 always; return 503; }\n"
        "      if ($arg_busy = 429) { add_header Retry-After 1 always; return 429; }\n"
        "      if ($gate_closed) { return 403; }\n"
        "      if ($redirect_to) { return 302 $redirect_to; }\n"
        "      if ($refused) { return 403; }\n"
        "      if ($page = \"\") { return 404; }\n"
        "      rewrite ^ $page last;\n"
        "    }\n"
        "    location /pages/ {\n"
        "      internal;\n"
        "      gzip_static always;\n"
        "      gunzip off;\n"
        "      limit_rate $rate;\n"
        "    }\n"
        "  }\n"
        "}\n";
    WriteFile(server_ / "nginx.conf", config);
    std::error_code ignored;
    fs::remove(server_ / "nginx.pid", ignored);
    // timeout(1) ends a server that a failed test left running, later.
    const std::string start =
        "cd " + Quoted(prefix) + " && { timeout -k 5 600 " + Quoted(TESSALY_NGINX_PROGRAM) +
        " -p " + Quoted(prefix) + " -c " + Quoted(prefix + "/nginx.conf") + " -e " +
        Quoted(prefix + "/error.log") + " >out.log 2>&1 </dev/null & echo $! >runner.pid; }";
    if (std::system(start.c_str()) != 0) return;
    std::string runner = ReadFile(server_ / "runner.pid");
    runner = runner.substr(0, runner.find('\n'));
    if (runner.empty()) return;
    // Ready once it has written its pid file, after it bound its port.
    for (int wait = 0; wait < 100; ++wait) {
      if (fs::exists(server_ / "nginx.pid")) {
        pid_ = runner;
        port_ = std::to_string(port);
        return;
      }
      if (std::system(("kill -0 " + runner + " 2>/dev/null").c_str()) != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::system(("kill " + runner + " 2>/dev/null").c_str());
  }

  void StopNginx() {
    if (pid_.empty()) return;
    std::system(("kill " + pid_ + " 2>/dev/null").c_str());
    for (int wait = 0; wait < 100; ++wait) {
      if (std::system(("kill -0 " + pid_ + " 2>/dev/null").c_str()) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_.clear();
  }

  // resolve --http with the site's host names pointed at the server, its
  // certificate trusted, then `more`.
  std::vector<std::string> Resolve(const std::vector<std::string>& more) const {
    std::vector<std::string> arguments = {"resolve",      "--http",
                                          "--cacert",     (server_ / "cert.pem").string(),
                                          "--connect-to", "www.tessaly.com:443:127.0.0.1:" + port_,
                                          "--connect-to", "tessaly.com:443:127.0.0.1:" + port_};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  // The access log's lines so far, and none of them again.
  std::vector<std::string> TakeLog() {
    const std::string log = ReadFile(server_ / "access.log");
    std::vector<std::string> lines = Lines(log.substr(log_seen_));
    log_seen_ = log.size();
    return lines;
  }

  fs::path server_;
  std::string maps_;
  std::string pid_;
  std::string port_;
  std::string error_;
  size_t log_seen_ = 0;
};

// The access log's lines for `path_and_query` on `host`.
std::vector<std::string> LinesFor(const std::vector<std::string>& log, const std::string& url) {
  const std::string host_and_rest = url.substr(url.find("://") + 3);
  std::vector<std::string> found;
  for (const std::string& line : log) {
    if (line.rfind(host_and_rest + " ", 0) == 0) found.push_back(line);
  }
  return found;
}

const std::vector<std::string> kBundledLinks = {kLink1001,   kLink1002,       kLink1003,
                                                kLink1004,   kLink1005,       kLink1006,
                                                kDirectLink, kUnsupportedLink};

TEST_F(NginxTest, TheBundledSiteResolvesAsFromTheFixtureSite) {
  for (const std::string& link : kBundledLinks) {
    SCOPED_TRACE(link);
    const Outcome fixture = Run({"resolve", link});
    const Outcome live = Run(Resolve({link}));
    EXPECT_EQ(live.status, fixture.status) << live.err;
    EXPECT_EQ(live.out, fixture.out);
  }
  const std::vector<std::string> log = TakeLog();
  // Every request over HTTP/2 and asking for compressed pages; the details
  // pages come gzip-encoded, as they would unasked; the confirmation pages
  // compressed because asked.
  for (const std::string& line : log) {
    EXPECT_TRUE(Contains(line, " HTTP/2.0 ae=[")) << line;
    EXPECT_FALSE(Contains(line, " ae=[] ")) << line;
  }
  const std::vector<std::string> details = LinesFor(log, kLink1001);
  ASSERT_EQ(details.size(), 1u);
  EXPECT_TRUE(Contains(details[0], " 200 ") && Contains(details[0], " ce=[gzip] ")) << details[0];
  const std::vector<std::string> confirmation = LinesFor(log, kConfirm1001);
  ASSERT_EQ(confirmation.size(), 1u);
  EXPECT_TRUE(Contains(confirmation[0], " ce=[gzip] cookie=[tsl_session=4f1c9a20e7]"))
      << confirmation[0];
  // 1002 is redirected to the bare host; the redirect's cookie is what opens
  // its confirmation page on www.
  const std::vector<std::string> redirect = LinesFor(log, kLink1002);
  ASSERT_EQ(redirect.size(), 1u);
  EXPECT_TRUE(Contains(redirect[0], " 302 ")) << redirect[0];
  const std::vector<std::string> confirmation1002 =
      LinesFor(log, "https://www.tessaly.com/en-us/download/confirmation.aspx?id=1002");
  ASSERT_EQ(confirmation1002.size(), 1u);
  EXPECT_TRUE(Contains(confirmation1002[0], " 200 ") &&
              Contains(confirmation1002[0], "cookie=[tsl_session=8b07d3e511]"))
      << confirmation1002[0];

  // All of them in one run, as from the fixture site.
  std::vector<std::string> from_site = {"resolve"};
  from_site.insert(from_site.end(), kBundledLinks.begin(), kBundledLinks.end());
  const Outcome fixture = Run(from_site);
  const Outcome live = Run(Resolve(kBundledLinks));
  EXPECT_EQ(live.status, fixture.status);
  EXPECT_EQ(live.out, fixture.out);
}

TEST_F(NginxTest, ARecordingOfCompressedPagesReplaysTheSameResults) {
  const std::vector<std::string> links = {kLink1001, kLink1002, kLink1005};
  std::vector<std::string> arguments = {"--record", "recorded"};
  arguments.insert(arguments.end(), links.begin(), links.end());
  const Outcome live = Run(Resolve(arguments));
  ASSERT_EQ(live.status, 0) << live.err;
  // The recording keeps the pages as the plug-in saw them: decoded.
  EXPECT_EQ(ReadFile(dir_ / "recorded" / "page-1.html"), ReadFile(kSite / "details-1001.html"));
  std::vector<std::string> replay = {"resolve", "--site", "recorded/manifest.txt"};
  replay.insert(replay.end(), links.begin(), links.end());
  const Outcome replayed = Run(replay);
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.out, live.out);
  EXPECT_FALSE(Contains(ReadFile(dir_ / "recorded" / "manifest.txt"), "4f1c9a20e7"));
}

TEST_F(NginxTest, CookiesComeFromAFileAndGoIntoAJarThatOnlyItsOwnerReads) {
  const std::string gated = kLink1003 + "&gate=1";
  // The gate wants a session cookie, which no page on the way sets.
  const Outcome closed = Run(Resolve({gated}));
  EXPECT_EQ(closed.status, 1) << closed.err;
  EXPECT_TRUE(Contains(closed.err, "HTTP 403")) << closed.err;

  // A run keeps the cookies it received; the next hands them in.
  const Outcome first = Run(Resolve({"--cookie-jar", "jar.txt", "-v", "--json", kLink1001}));
  ASSERT_EQ(first.status, 0) << first.err;
  const fs::path jar = dir_ / "jar.txt";
  ASSERT_TRUE(fs::exists(jar));
  EXPECT_EQ(fs::status(jar).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Contains(ReadFile(jar),
                       "#HttpOnly_www.tessaly.com\tFALSE\t/\tTRUE\t0\ttsl_session\t4f1c9a20e7\n"))
      << ReadFile(jar);
  EXPECT_FALSE(Contains(first.out + first.err, "4f1c9a20e7"));
  const Outcome opened = Run(Resolve({"--cookies", "jar.txt", gated}));
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(opened.out, kFile1003);

  // A file as a browser exports it: comments, a domain cookie for every host
  // of the site, an expiry in the future. Written back with what the run set.
  WriteFile(dir_ / "cookies.txt",
            "# Netscape HTTP Cookie File\r\n# exported\r\n\r\n"
            ".tessaly.com\tTRUE\t/\tTRUE\t4102444800\ttsl_session\tbr0ws3r\r\n");
  const Outcome exported =
      Run(Resolve({"--cookies", "cookies.txt", "--cookie-jar", "cookies.txt", "-v", gated}));
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_FALSE(Contains(exported.out + exported.err, "br0ws3r"));
  const std::vector<std::string> log = TakeLog();
  const std::vector<std::string> gate_lines = LinesFor(log, gated);
  ASSERT_FALSE(gate_lines.empty());
  EXPECT_TRUE(Contains(gate_lines.back(), "cookie=[tsl_session=br0ws3r]")) << gate_lines.back();
  const std::string kept = ReadFile(dir_ / "cookies.txt");
  EXPECT_TRUE(Contains(kept, ".tessaly.com\tTRUE\t/\tTRUE\t4102444800\ttsl_session\tbr0ws3r\n"))
      << kept;
  EXPECT_TRUE(Contains(kept, "www.tessaly.com\tFALSE\t/\tTRUE\t0\ttsl_session\tc2e94f0a36\n"))
      << kept;
}

TEST_F(NginxTest, BusyAnswersMayPassAndAreTriedAgainAfterRetryAfter) {
  const std::string busy = kLink1001 + "&busy=503";
  const std::string many = kLink1001 + "&busy=429";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> said;
  } cases[] = {
      {{busy}, 3, {"HTTP 503", "this may pass: try again later"}},
      {{many}, 3, {"HTTP 429", "this may pass"}},
      // Retry-After: 2 is waited for, not the first wait of one second.
      {{"--retry", "1", busy},
       3,
       {": HTTP 503; trying again in 2 s (retry 1 of 1)\n", "this may pass"}},
      // A dead link among them is what a script must hear about.
      {{busy, kLink1004}, 1, {"this may pass", NoteFor(kLink1004)}},
      {{busy, kLink1001}, 3, {"this may pass"}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.arguments.back());
    const Outcome outcome = Run(Resolve(entry.arguments));
    EXPECT_EQ(outcome.status, entry.status) << outcome.err;
    for (const std::string& text : entry.said) {
      EXPECT_TRUE(Contains(outcome.err, text)) << text << "\nin:\n" << outcome.err;
    }
  }
  // The tries of a fetch in its JSON object.
  const Outcome json = Run(Resolve({"--retry", "1", "--json", many}));
  const nlohmann::json object = nlohmann::json::parse(json.out);
  EXPECT_EQ(object["may_pass"], true);
  ASSERT_EQ(object["fetches"].size(), 1u);
  EXPECT_EQ(object["fetches"][0]["status"], 429);
  EXPECT_EQ(object["fetches"][0]["tries"], 2);
  EXPECT_EQ(LinesFor(TakeLog(), many).size(), 3u);  // the first case, then twice here
}

TEST_F(NginxTest, ATricklingPageShowsProgressAndEndsAtTheTimeout) {
  const std::string slow = kLink1004 + "&slow=1";
  // A timeout may pass.
  const Outcome timed_out = Run(Resolve({"--timeout", "1", slow}));
  EXPECT_EQ(timed_out.status, 3) << timed_out.err;
  EXPECT_TRUE(Contains(timed_out.err, "timed out")) << timed_out.err;

  // On a terminal (script(1)'s), the progress line, drawn with the escape
  // that clears the line's end, or with blanks alone where the terminal
  // takes no escapes; none with -q or --no-progress.
  const struct {
    std::string term;
    std::vector<std::string> options;
    bool shown;
    bool escapes;
  } cases[] = {
      {"TERM=xterm", {}, true, true},
      {"TERM=dumb", {}, true, false},
      {"-u TERM", {}, true, false},
      {"TERM=xterm", {"-q"}, false, false},
      {"TERM=xterm", {"--no-progress"}, false, false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.term + (entry.options.empty() ? "" : " " + entry.options[0]));
    std::vector<std::string> more = entry.options;
    more.push_back(slow);
    std::string command = Quoted(kProgram);
    for (const std::string& argument : Resolve(more)) command += " " + Quoted(argument);
    // env(1) takes its -u options before the NAME=value words.
    const bool unset = entry.term.rfind("-u ", 0) == 0;
    const std::string env =
        "env " + (unset ? entry.term + " " + environment_ : environment_ + " " + entry.term);
    const Outcome shown = Run({"-qefc", env + " " + command, "/dev/null"}, "", "/usr/bin/script");
    EXPECT_TRUE(Contains(shown.out, "%notfound%")) << shown.out;
    EXPECT_EQ(Contains(shown.out, "\rfetching " + slow + ": "), entry.shown) << shown.out;
    EXPECT_EQ(Contains(shown.out, "\033["), entry.escapes) << shown.out;
  }
}

}  // namespace
