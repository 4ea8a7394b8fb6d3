// tessaly-host run as a user runs it: as a process, with its standard input
// a pipe, its output and exit status compared. Each test works in a folder of
// its own, which is also the configuration folder, so nothing touches the
// user's options.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/loopback.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = TESSALY_HOST_PROGRAM;
const fs::path kSite = fs::path(TESSALY_FIXTURES_DIR) / "site";

const std::string kLink1001 = "https://www.tessaly.com/en-us/download/details.aspx?id=1001";
const std::string kLink1002 = "https://www.tessaly.com/en-us/download/details.aspx?id=1002";
const std::string kLink1003 = "https://www.tessaly.com/en-us/download/details.aspx?id=1003";
const std::string kLink1004 = "https://www.tessaly.com/en-us/download/details.aspx?id=1004";
const std::string kLink1005 = "https://www.tessaly.com/de-de/download/details.aspx?id=1005";
const std::string kLink1006 = "https://www.tessaly.com/en-us/download/details.aspx?id=1006";
const std::string kDirectLink = "https://download.tessaly.com/download/9/9/9/file.zip";

const std::string kFile1001 =
    "https://download.tessaly.com/download/7/3/A/73A1001E-ENU/setup%20file.exe|0\n";
const std::string kFile1001French =
    "https://download.tessaly.com/download/7/3/A/73A1001E-FRA/setup%20file.exe|0\n";
const std::string kFile1003 =
    "https://download.tessaly.com/download/1/C/0/1C01003B/fontpack.msi|0\n";
const std::string kRegistration =
    "//tessaly.com/\n//www.tessaly.com/\n/download.tessaly.com/download/|1355\n";

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
}

// A word for the shell, whatever it holds.
std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

size_t LineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// The Additional Information of a fixture page, as the plug-in cuts it out:
// the text between the section's start marker and the next "</ul>".
std::string SectionOf(const std::string& page_file) {
  const std::string page = ReadFile(kSite / page_file);
  const std::string start = "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">";
  const size_t begin = page.find(start) + start.size();
  return page.substr(begin, page.find("</ul>", begin) - begin);
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class TessalyHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device seed;
    dir_ = fs::temp_directory_path() /
           ("tessaly-host-test-" + std::string(info->name()) + "-" + std::to_string(seed()));
    fs::create_directories(dir_ / "config");
    environment_ = "XDG_CONFIG_HOME=" + Quoted((dir_ / "config").string());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Runs tessaly-host in the test's folder with `input` piped to it.
  Outcome Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    WriteFile(dir_ / "stdin.txt", input);
    std::string command = "cd " + Quoted(dir_.string()) + " && cat stdin.txt | env " +
                          environment_ + " " + Quoted(kProgram);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    command += " >stdout.txt 2>stderr.txt; echo $? >status.txt";
    Outcome outcome;
    if (std::system(command.c_str()) != 0) return outcome;
    outcome.status = std::stoi(ReadFile(dir_ / "status.txt"));
    outcome.out = ReadFile(dir_ / "stdout.txt");
    outcome.err = ReadFile(dir_ / "stderr.txt");
    return outcome;
  }

  // The options file where the tests keep options, and one written to start with.
  fs::path OptionsFile() const { return dir_ / "config" / "tessaly-host" / "options.ini"; }
  void StoreOptions(const std::string& ini) {
    fs::create_directories(OptionsFile().parent_path());
    WriteFile(OptionsFile(), ini);
  }

  fs::path dir_;
  std::string environment_;  // for env(1): its -u options, then NAME=value words
};

// ---- resolve on the bundled site ----

TEST_F(TessalyHostTest, ResolvePrintsTheResultLinesOfEachBundledLink) {
  const struct {
    std::string link;
    std::string out;
  } cases[] = {
      {kLink1001, kFile1001},
      {kLink1002,
       "https://download.tessaly.com/download/2/4/C/24C1002A/devtools-x86.msi|0\n"
       "https://download.tessaly.com/download/2/4/C/24C1002A/devtools-x64.msi|0\n"
       "https://download.tessaly.com/download/2/4/C/24C1002A/Release%20Notes.pdf|0\n"},
      {kLink1003, kFile1003},
      {kLink1004, "%notfound%\n"},
      {kLink1005, "https://download.tessaly.com/download/5/E/2/5E21005D/printdriver-2.0.exe|0\n"},
      {kLink1006, ""},
      {kDirectLink, kDirectLink + "|0\n"},
      {"https://www.tessaly.com/en-us/about.aspx",
       "== Plugin tessaly v 1.6 ==\nThis link is not supported by plugin!\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.link);
    const Outcome outcome = Run({"resolve", entry.link});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, entry.out);
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(TessalyHostTest, VerboseAddsTheRegistrationOnceAndTheHostLogInOrder) {
  const Outcome outcome = Run({"resolve", "--verbose", kLink1001, kLink1003});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, kRegistration + "log: Plugin tessaly v 1.6\n" + kFile1001 +
                             "log: Plugin tessaly v 1.6\n"
                             "log: ! Warning! Can't get additional information for this link!\n" +
                             kFile1003);
}

TEST_F(TessalyHostTest, HostVersionDecidesWhetherThePluginRegisters) {
  const struct {
    std::string version;
    bool registers;
  } cases[] = {{"2049", true}, {"1355", true}, {"1354", false}, {"-32768", false}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.version);
    const Outcome outcome =
        Run({"resolve", "--verbose", "--host-version", entry.version, kLink1001});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind(kRegistration, 0) == 0, entry.registers) << outcome.out;
  }
}

TEST_F(TessalyHostTest, DebugKeepsBothPageDumpsInTheWorkFolder) {
  const Outcome outcome = Run({"resolve", "--debug", "--work-dir", "work", kLink1001});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, kFile1001);
  EXPECT_EQ(ReadFile(dir_ / "work" / "tessaly1.html"), ReadFile(kSite / "details-1001.html"));
  EXPECT_EQ(ReadFile(dir_ / "work" / "tessaly2.html"),
            ReadFile(kSite / "confirmation-1001-en-us.html"));

  // The temporary folder goes, unless kept.
  const Outcome kept = Run({"resolve", "--debug", "--keep", kLink1001});
  const std::string prefix = "work folder kept: ";
  const size_t at = kept.out.find(prefix);
  ASSERT_NE(at, std::string::npos) << kept.out;
  const fs::path folder =
      kept.out.substr(at + prefix.size(), kept.out.find('\n', at) - at - prefix.size());
  EXPECT_TRUE(fs::exists(folder / "tessaly1.html"));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// ---- the settings form ----

TEST_F(TessalyHostTest, OptionsFromAnAnswersFileAreKeptAndShownNextTime) {
  // A rejected answer is asked again and takes the next line.
  WriteFile(dir_ / "answers.txt", "x\n1\n6\n\n1\n%filename% info.html\n");
  const Outcome first = Run({"options", "--answers", "answers.txt"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "");
  for (const char* shown :
       {"== Settings for tessaly_com plugin: ==\n"
        "prompt: [ ] Prompt for files (if several files available for link)\n",
        "lngname:\n     1) en-US\n",
        "    34) <custom>\n  * 35) <default>\ncustom:\ncustomlngname: []\n",
        "promptlng: [ ] Prompt for language\n",
        "prompt (0 or 1) [0]: x\n  answer 0 or 1, or Enter to keep 0\nprompt (0 or 1) [0]: 1\n"
        "lngname (1-35) [35]: 6\ncustomlngname (text, - for none) []: \n"
        "promptlng (0 or 1) [0]: 1\ndescname (text, - for none) []: %filename% info.html\n"}) {
    EXPECT_NE(first.out.find(shown), std::string::npos) << shown << "\nin:\n" << first.out;
  }
  const std::string stored =
      "[tessaly_com]\n"
      "DescFileName=%filename% info.html\n"
      "ForceLanguage=de-DE\n"
      "PromptForFiles=1\n"
      "PromptForLanguage=1\n";
  EXPECT_EQ(ReadFile(OptionsFile()), stored);

  // From standard input, Enter keeps each value: the form shows what was
  // stored, and the reply stores it unchanged.
  const Outcome second = Run({"options"}, "\n\n\n\n\n");
  EXPECT_EQ(second.status, 0);
  for (const char* shown :
       {"prompt: [x] Prompt for files", "  *  6) de-DE\n", "promptlng: [x] Prompt for language\n",
        "descname: [%filename% info.html]\n"}) {
    EXPECT_NE(second.out.find(shown), std::string::npos) << shown << "\nin:\n" << second.out;
  }
  EXPECT_EQ(ReadFile(OptionsFile()), stored);
}

TEST_F(TessalyHostTest, AnEmptyCustomLanguageShowsTheErrorBoxAndTheFormAgain) {
  // <custom> with an empty edit box; then the answers end, which cancels.
  const Outcome outcome = Run({"options"}, "0\n34\n\n0\n\n");
  EXPECT_EQ(outcome.status, 0);
  const std::string box =
      "descname (text, - for none) []: \n"
      "== Error ==\nPlease enter custom language name!\n"
      "== Settings for tessaly_com plugin: ==\n";
  EXPECT_NE(outcome.out.find(box), std::string::npos) << outcome.out;
  EXPECT_TRUE(EndsWith(outcome.out, "\nprompt (0 or 1) [0]: \n(cancelled)\n")) << outcome.out;
  // What the rejected answer had already stored stays; nothing else is.
  EXPECT_EQ(ReadFile(OptionsFile()), "[tessaly_com]\nPromptForFiles=0\n");
}

TEST_F(TessalyHostTest, ACancelledFormWritesNoOptionsFile) {
  const Outcome outcome = Run({"options"}, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(EndsWith(outcome.out, "template)\nprompt (0 or 1) [0]: \n(cancelled)\n"))
      << outcome.out;
  EXPECT_FALSE(fs::exists(OptionsFile()));
}

TEST_F(TessalyHostTest, OptionsLiveInTheUsersConfigurationFolder) {
  const struct {
    std::string environment;
    fs::path file;
  } cases[] = {
      {"XDG_CONFIG_HOME=" + Quoted((dir_ / "xdg").string()),
       dir_ / "xdg" / "tessaly-host" / "options.ini"},
      // A relative XDG_CONFIG_HOME does not count.
      {"XDG_CONFIG_HOME=relative HOME=" + Quoted((dir_ / "home").string()),
       dir_ / "home" / ".config" / "tessaly-host" / "options.ini"},
      {"-u XDG_CONFIG_HOME HOME=" + Quoted((dir_ / "home2").string()),
       dir_ / "home2" / ".config" / "tessaly-host" / "options.ini"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.environment);
    environment_ = entry.environment;
    const Outcome outcome = Run({"options"}, "1\n\n\n\n\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(ReadFile(entry.file).find("PromptForFiles=1\n"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir_ / "relative"));
}

// ---- the language dialog during resolve ----

TEST_F(TessalyHostTest, PromptForLanguageAsksWithTheTerminalForm) {
  StoreOptions("; kept by hand\n\n[tessaly_com]\n  PromptForLanguage=1\n");
  const std::string dialog =
      "== Language select dialog ==\n"
      "Select language:\n"
      "lngname:\n"
      "  * 1) en-us\n"
      "    2) de-de\n"
      "    3) fr-fr\n"
      "lngname (1-3) [1]: ";
  const struct {
    std::string input;
    std::string out;
  } cases[] = {
      {"3\n", dialog + "3\n" + kFile1001French},
      {"\n", dialog + "\n" + kFile1001},
      {"", dialog + "\n(cancelled)\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.input);
    const Outcome outcome = Run({"resolve", kLink1001}, entry.input);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, entry.out);
  }
  // The page of one language never asks.
  EXPECT_EQ(Run({"resolve", kLink1003}).out, kFile1003);
}

// ---- complete ----

TEST_F(TessalyHostTest, CompleteWritesTheInformationFileBesideTheDownload) {
  StoreOptions("[tessaly_com]\nDescFileName=%filename%.info.html\n");
  fs::create_directories(dir_ / "dl");
  const std::string saved = (dir_ / "dl" / "setup file.exe").string();
  const std::string information =
      "Additional information: " + SectionOf("details-1001.html") + kLink1001;
  const struct {
    std::vector<std::string> arguments;
    std::string out;
    std::string content;
  } cases[] = {
      {{"complete", kLink1001, "key-1", saved}, kFile1001, information},
      // The download of the file the link gave, as the download manager reports it.
      {{"resolve", "--complete", saved, kLink1001}, kFile1001, information},
      // Nothing in this run handed out that direct link: its file is empty.
      {{"complete", kDirectLink, "key-2", saved}, kDirectLink + "|0\n", ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.arguments[0] + " " + entry.arguments[1]);
    fs::remove(dir_ / "dl" / "setup file.exe.info.html");
    const Outcome outcome = Run(entry.arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, entry.out);
    ASSERT_TRUE(fs::exists(dir_ / "dl" / "setup file.exe.info.html"));
    EXPECT_EQ(ReadFile(dir_ / "dl" / "setup file.exe.info.html"), entry.content);
  }
}

TEST_F(TessalyHostTest, CompleteWithoutAFileOrAFolderFails) {
  StoreOptions("[tessaly_com]\nDescFileName=%filename%.info.html\n");
  // A missing page gives no file to complete.
  const Outcome missing = Run({"resolve", "--complete", "saved.exe", kLink1004});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "%notfound%\n");
  EXPECT_EQ(LineCount(missing.err), 1u) << missing.err;
  EXPECT_FALSE(fs::exists(dir_ / "saved.exe.info.html"));

  // The folder of the saved file does not exist: the write fails, and says so.
  const Outcome unwritable = Run({"complete", kLink1001, "key", "no/such/folder/a.exe"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "tessaly-host: cannot write no/such/folder/a.exe.info.html\n");
}

// ---- about ----

TEST_F(TessalyHostTest, AboutPrintsTheAboutBox) {
  const Outcome outcome = Run({"about"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.rfind("== About ==\nPlugin tessaly v 1.6\n", 0), 0u) << outcome.out;
  EXPECT_EQ(LineCount(outcome.out), 3u);
}

// ---- usage errors ----

TEST_F(TessalyHostTest, UsageErrorsSayWhatIsWrongInOneLineAndWriteNothing) {
  WriteFile(dir_ / "not-a-module.so", "this is no shared object\n");
  WriteFile(dir_ / "bad-manifest.txt", "url https://www.tessaly.com/\nredirect elsewhere\n");
  WriteFile(dir_ / "bad.ini", "[tessaly_com]\nno equals sign here\n");
  WriteFile(dir_ / "answers.txt", "1\n\n\n\n\n");
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"frobnicate", kLink1001}, "unknown subcommand frobnicate"},
      {{}, "no subcommand"},
      {{"resolve"}, "resolve needs at least one LINK"},
      {{"complete", kLink1001, "key"}, "complete needs LINK KEY SAVED-FILE"},
      {{"options", "--answers", "answers.txt", "--plugin"}, "--plugin needs a value"},
      {{"options", "--answers", "answers.txt", "--frob"}, "unknown option --frob"},
      {{"options", "--answers", "answers.txt", "--plugin", "not-a-module.so"},
       "cannot load the plug-in module"},
      {{"options", "--answers", "answers.txt", "--site", "bad-manifest.txt"},
       "bad-manifest.txt:2: unknown directive \"redirect\""},
      {{"options", "--answers", "answers.txt", "--host-version", "new"},
       "--host-version takes a whole number, not \"new\""},
      {{"options", "--answers", "missing.txt"}, "cannot read the answers file missing.txt"},
      {{"options", "--answers", "answers.txt", "--options", "bad.ini"},
       "bad.ini: line 2: neither [section] nor key=value"},
      {{"resolve", "--timeout", "5", kLink1001},
       "--connect-to, --timeout and --user-agent need --http"},
      {{"resolve", "--complete", "a.exe", kLink1001, kLink1003},
       "resolve --complete takes exactly one LINK"},
  };
  for (const auto& entry : cases) {
    std::string shown;
    for (const std::string& argument : entry.arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> arguments = {"--work-dir", "work"};
    arguments.insert(arguments.end(), entry.arguments.begin(), entry.arguments.end());
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("tessaly-host: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(entry.message), std::string::npos) << outcome.err;
    EXPECT_EQ(LineCount(outcome.err), 1u) << outcome.err;
    EXPECT_FALSE(fs::exists(OptionsFile()));
    EXPECT_FALSE(fs::exists(dir_ / "work"));
  }
}

TEST_F(TessalyHostTest, HelpTellsTheAnswersFormat) {
  const Outcome outcome = Run({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.rfind("usage: tessaly-host SUBCOMMAND", 0), 0u);
  EXPECT_NE(outcome.out.find("edit box    the text; - for an empty text"), std::string::npos);
}

// ---- --http against a server on the loopback interface ----

struct Request {
  std::string host;  // without its port
  std::string target;
  std::string user_agent;
};

struct Response {
  std::string status;   // e.g. "200 OK"
  std::string headers;  // extra header lines, each ending in CR LF
  std::string body;
};

// A small HTTP server: one connection at a time, answers from `routes` by
// host and target, 404 with no body for the rest. It stops when told or after
// kServerLifetime, whichever comes first.
struct TestServer {
  platform::SocketHandle listener = platform::kNoSocket;
  uint16_t port = 0;
  std::map<std::pair<std::string, std::string>, Response> routes;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<Request> requests;
  std::thread thread;
};

constexpr auto kServerLifetime = std::chrono::seconds(30);

// The value of header `name` in a request head; "" when it has none.
std::string HeaderValue(const std::string& head, const std::string& name) {
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return std::string();
  const size_t begin = at + name.size() + 4;
  return head.substr(begin, head.find("\r\n", begin) - begin);
}

void ServeOne(TestServer* server, platform::SocketHandle connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const long received = platform::ReceiveWithin(connection, buffer, sizeof(buffer), 2000);
    if (received <= 0) return;
    head.append(buffer, static_cast<size_t>(received));
  }
  Request request;
  const size_t first_blank = head.find(' ');
  request.target = head.substr(first_blank + 1, head.find(' ', first_blank + 1) - first_blank - 1);
  request.host = HeaderValue(head, "Host");
  request.host = request.host.substr(0, request.host.find(':'));
  request.user_agent = HeaderValue(head, "User-Agent");
  Response response{"404 Not Found", "", ""};
  {
    std::lock_guard<std::mutex> lock(server->mutex);
    server->requests.push_back(request);
    const auto route = server->routes.find({request.host, request.target});
    if (route != server->routes.end()) response = route->second;
  }
  const std::string reply = "HTTP/1.1 " + response.status + "\r\n" + response.headers +
                            "Content-Length: " + std::to_string(response.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + response.body;
  platform::SendAll(connection, reply.data(), reply.size());
}

void Serve(TestServer* server) {
  const auto end = std::chrono::steady_clock::now() + kServerLifetime;
  while (!server->stop && std::chrono::steady_clock::now() < end) {
    const platform::SocketHandle connection = platform::AcceptWithin(server->listener, 100);
    if (connection == platform::kNoSocket) continue;
    ServeOne(server, connection);
    platform::CloseSocket(connection);
  }
}

bool StartServer(TestServer* server) {
  server->listener = platform::ListenOnLoopback(&server->port);
  if (server->listener == platform::kNoSocket) return false;
  server->thread = std::thread(Serve, server);
  return true;
}

void StopServer(TestServer* server) {
  server->stop = true;
  if (server->thread.joinable()) server->thread.join();
  platform::CloseSocket(server->listener);
}

class TessalyHostHttpTest : public TessalyHostTest {
 protected:
  void SetUp() override {
    if (!TESSALY_HOST_HAS_HTTP) GTEST_SKIP() << "tessaly-host is built without --http";
    TessalyHostTest::SetUp();
    // The server is reached directly, whatever proxy the machine names.
    environment_ = "-u http_proxy -u HTTP_PROXY -u all_proxy -u ALL_PROXY " + environment_;
  }
  std::vector<std::string> HttpArguments(uint16_t port) const {
    const std::string to = ":80:127.0.0.1:" + std::to_string(port);
    return {"resolve",      "--http",          "--timeout",
            "10",           "--connect-to",    "www.tessaly.com" + to,
            "--connect-to", "tessaly.com" + to};
  }
};

TEST_F(TessalyHostHttpTest, FollowsTheRedirectAndReportsTheFinalLocationAndHeaders) {
  TestServer server;
  const std::string page_headers = "Content-Type: text/html; charset=utf-8\r\n";
  server.routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1001"}] = {
      "302 Found", "Location: http://tessaly.com/en-us/download/details.aspx?id=1001&via=302\r\n",
      ""};
  server.routes[{"tessaly.com", "/en-us/download/details.aspx?id=1001&via=302"}] = {
      "200 OK", page_headers + "X-Fixture: details-1001\r\n",
      ReadFile(kSite / "details-1001.html")};
  server.routes[{"www.tessaly.com", "/en-us/download/confirmation.aspx?id=1001&via=302"}] = {
      "200 OK", page_headers, ReadFile(kSite / "confirmation-1001-en-us.html")};
  server.routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1004"}] = {
      "404 Not Found", page_headers, ReadFile(kSite / "not-found.html")};
  ASSERT_TRUE(StartServer(&server));

  std::vector<std::string> arguments = HttpArguments(server.port);
  for (const char* more : {"--debug", "--verbose", "--user-agent", "tessaly-test/7",
                           "http://www.tessaly.com/en-us/download/details.aspx?id=1001",
                           "http://www.tessaly.com/en-us/download/details.aspx?id=1004"}) {
    arguments.push_back(more);
  }
  const Outcome outcome = Run(arguments);
  StopServer(&server);

  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_NE(outcome.out.find("\n" + kFile1001), std::string::npos) << outcome.out;
  // A missing page is still a page: its text tells the plug-in.
  EXPECT_NE(outcome.out.find("\n%notfound%\n"), std::string::npos) << outcome.out;
  // The debug log holds the headers of the page delivered, not of the redirect.
  EXPECT_NE(outcome.out.find("log: Content-Type: text/html; charset=utf-8\n     X-Fixture: "
                             "details-1001\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("Location"), std::string::npos);

  // The confirmation page was asked for at the final location, rewritten.
  std::vector<std::string> asked;
  for (const Request& request : server.requests) {
    asked.push_back(request.host + request.target);
    EXPECT_EQ(request.user_agent, "tessaly-test/7");
  }
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "www.tessaly.com/en-us/download/details.aspx?id=1001",
                       "tessaly.com/en-us/download/details.aspx?id=1001&via=302",
                       "www.tessaly.com/en-us/download/confirmation.aspx?id=1001&via=302",
                       "www.tessaly.com/en-us/download/details.aspx?id=1004",
                   }));
}

TEST_F(TessalyHostHttpTest, APageThatNeverComesEndsAtTheTimeout) {
  // A listener that never accepts: the connection is made, no answer comes.
  uint16_t port = 0;
  const platform::SocketHandle silent = platform::ListenOnLoopback(&port);
  ASSERT_NE(silent, platform::kNoSocket);
  std::vector<std::string> arguments = HttpArguments(port);
  arguments[3] = "1";  // --timeout
  arguments.push_back("http://www.tessaly.com/en-us/download/details.aspx?id=1001");
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = Run(arguments);
  const auto took = std::chrono::steady_clock::now() - start;
  platform::CloseSocket(silent);

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(LineCount(outcome.err), 1u) << outcome.err;
  EXPECT_NE(outcome.err.find("details.aspx?id=1001"), std::string::npos) << outcome.err;
  EXPECT_LT(took, std::chrono::seconds(8));
}

}  // namespace
