// The reference host on its own: its services, its reply convention and the
// site manifest reader, with the fixture site as the manifest that must parse.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "reference_host/reference_host.h"

namespace {

namespace fs = std::filesystem;

// Runs the reference host with no plug-in loaded: a test fills the data behind Host(), calls a
// service or loader function, then compares the answers with what the host recorded. Replies
// arrive through a callback that has no context argument, so KeepReply gathers them in this one
// shared vector, which the fixture empties before a test starts. The manifest tests add a scratch
// folder, write small manifests into it and check either the pages that LoadSite stores or the
// error it gives. The bounded-read tests at the end use neither the host data nor the replies and
// work on streams and files directly.
std::vector<std::string> g_replies;

// Copies the text into a std::string, so the caller's buffer need not outlive the call. The text
// must be zero-terminated and not null. An empty reply is still stored as an entry, which lets the
// tests tell an empty reply from no reply.
int32_t PLG_CALL KeepReply(const char* text) {
  g_replies.push_back(text);
  return 0;
}

// The cast is unchecked: Fn must match the service's real signature and calling convention. The
// lookup itself leaves a "GetProc:" entry in the host's calls. A withheld or unknown name gives
// null, which must not be called, so tests of those names compare GetProc's result directly.
template <typename Fn>
Fn Service(const char* name) {
  return reinterpret_cast<Fn>(refhost::GetProc(name));
}

class ReferenceHostTest : public ::testing::Test {
 protected:
  // The host data and the replies outlive a single test, so without both resets the exact counts
  // and lists compared below would include what earlier tests left.
  void SetUp() override {
    refhost::ResetHost();
    g_replies.clear();
  }
};

TEST_F(ReferenceHostTest, FetchAnswersKnownPagesAndSetsLocationAndHeaders) {
  refhost::Host().pages["http://a/"] = {"page A", "http://a/final", "X: 1\r\nY: 2"};
  // A value that differs from both expected results shows that the fetch overwrites the location
  // rather than leaving it alone.
  refhost::Host().current_location = "stale";
  refhost::FetchPage("http://a/", &KeepReply);
  EXPECT_EQ(g_replies, std::vector<std::string>{"page A"});
  EXPECT_EQ(refhost::Host().current_location, "http://a/final");
  EXPECT_EQ(refhost::Host().current_headers, "X: 1\r\nY: 2");

  // An unknown page: no reply at all, and the last page's details are gone.
  refhost::FetchPage("http://b/", &KeepReply);
  EXPECT_EQ(g_replies.size(), 1u);
  EXPECT_EQ(refhost::Host().current_location, "");
  EXPECT_EQ(refhost::Host().current_headers, "");
  // Unlike a fetch of an unknown page, these two services reply even when they have nothing to
  // give, so two empty strings follow "page A".
  Service<ReplyOnlyFn>("GetLocation")(&KeepReply);
  Service<ReplyOnlyFn>("GetHeaders")(&KeepReply);
  // The extra parentheses keep the commas inside the braces from being read as separators between
  // macro arguments.
  EXPECT_EQ(g_replies, (std::vector<std::string>{"page A", "", ""}));
  EXPECT_EQ(refhost::Host().fetched, (std::vector<std::string>{"http://a/", "http://b/"}));
}

TEST_F(ReferenceHostTest, ServicesAnswerFromTheHostData) {
  refhost::HostData& host = refhost::Host();
  host.version = 1920;
  host.exe_name = "C:\\Tools\\host.exe";
  host.plg_name = "tessaly_com";
  host.options[{"tessaly_com", "Stored"}] = "yes";
  // A queue with one answer: the first SimpleOptions call below takes it, and the second finds
  // none and replies with an empty string.
  host.form_replies = {"lngname=2\n"};

  EXPECT_EQ(Service<GetVersionFn>("GetVersion")(), 1920);
  Service<ReplyOnlyFn>("GetExeName")(&KeepReply);
  Service<ReplyOnlyFn>("GetPlgName")(&KeepReply);
  // Three reads take the three possible paths: a stored option gives "yes", an unset one gives the
  // caller's default "dflt", and the same key after SetOption gives "now".
  Service<GetOptionFn>("GetOption")("tessaly_com", "Stored", "dflt", &KeepReply);
  Service<GetOptionFn>("GetOption")("tessaly_com", "Unset", "dflt", &KeepReply);
  Service<SetOptionFn>("SetOption")("tessaly_com", "Unset", "now");
  Service<GetOptionFn>("GetOption")("tessaly_com", "Unset", "dflt", &KeepReply);
  Service<SimpleOptionsFn>("SimpleOptions")("form 1", &KeepReply);
  Service<SimpleOptionsFn>("SimpleOptions")("form 2", &KeepReply);  // none left: ""
  EXPECT_EQ(g_replies, (std::vector<std::string>{"C:\\Tools\\host.exe", "tessaly_com", "yes",
                                                 "dflt", "now", "lngname=2\n", ""}));
  EXPECT_EQ(host.forms, (std::vector<std::string>{"form 1", "form 2"}));
  // Only SetOption is counted as a write; the option put straight into the map above leaves no
  // record.
  ASSERT_EQ(host.option_writes.size(), 1u);
  EXPECT_EQ(host.option_writes[0].key, "Unset");
  EXPECT_EQ(host.option_writes[0].value, "now");
  ASSERT_EQ(host.option_reads.size(), 3u);
  // Index 1 is the read made before SetOption. It still holds "dflt" after the key became "now",
  // so the record keeps the answer given at that moment.
  EXPECT_EQ(host.option_reads[1].key, "Unset");
  EXPECT_EQ(host.option_reads[1].value, "dflt");
  EXPECT_NE(refhost::GetProc("AddQuery"), nullptr);
  EXPECT_EQ(refhost::GetProc("NoSuchService"), nullptr);
  EXPECT_EQ(refhost::GetProc(nullptr), nullptr);
}

TEST_F(ReferenceHostTest, WithheldAndSilentServices) {
  // Withheld and silent differ in where they act: a withheld service cannot be looked up, while a
  // silent one is found and can be called but never invokes the callback.
  refhost::Host().withheld_services = {"GetOption"};
  refhost::Host().silent_services = {"GetExeName", "SimpleOptions"};
  refhost::Host().form_replies = {"kept"};
  EXPECT_EQ(refhost::GetProc("GetOption"), nullptr);
  Service<ReplyOnlyFn>("GetExeName")(&KeepReply);
  Service<SimpleOptionsFn>("SimpleOptions")("form", &KeepReply);
  EXPECT_TRUE(g_replies.empty());
  // A silent form keeps its answer for the next one.
  refhost::Host().silent_services.clear();
  Service<SimpleOptionsFn>("SimpleOptions")("form", &KeepReply);
  EXPECT_EQ(g_replies, std::vector<std::string>{"kept"});
}

TEST_F(ReferenceHostTest, CallsAreRecordedInOrder) {
  refhost::LogLine("x");
  refhost::WriteTextFile("p", "c");
  // Compared with the host's own configured answer, so the test holds whatever that default is.
  EXPECT_EQ(refhost::SetResult("line"), refhost::Host().set_result_answer);
  Service<GetVersionFn>("GetVersion")();
  // No page is stored for this URL, so no reply is due and the null callback is not needed.
  refhost::FetchPage("http://none/", nullptr);
  reinterpret_cast<int32_t(PLG_CALL*)(const char*)>(refhost::GetProc("AddQuery"))("q");
  // Functions called directly leave one entry, while a service leaves two: its lookup under
  // "GetProc:" and then the call itself.
  EXPECT_EQ(refhost::Host().calls,
            (std::vector<std::string>{"LogLine", "WriteTextFile", "SetResult", "GetProc:GetVersion",
                                      "GetVersion", "FetchPage", "GetProc:AddQuery", "AddQuery"}));
  EXPECT_EQ(refhost::Host().written_files[0], std::make_pair(std::string("p"), std::string("c")));
}

// The record the plug-in's tests read its calls from: each service, as it is
// looked up and as it is called.
TEST_F(ReferenceHostTest, EveryServiceRecordsItsCall) {
  // Lambdas without captures convert to plain function pointers, so calls with different
  // signatures fit in one table.
  const struct {
    const char* name;
    void (*call)();
  } services[] = {
      {"GetVersion", [] { Service<GetVersionFn>("GetVersion")(); }},
      {"GetExeName", [] { Service<ReplyOnlyFn>("GetExeName")(&KeepReply); }},
      {"GetPlgName", [] { Service<ReplyOnlyFn>("GetPlgName")(&KeepReply); }},
      {"GetOption", [] { Service<GetOptionFn>("GetOption")("s", "k", "d", &KeepReply); }},
      {"SetOption", [] { Service<SetOptionFn>("SetOption")("s", "k", "v"); }},
      {"SimpleOptions", [] { Service<SimpleOptionsFn>("SimpleOptions")("form", &KeepReply); }},
      {"GetHeaders", [] { Service<ReplyOnlyFn>("GetHeaders")(&KeepReply); }},
      {"GetLocation", [] { Service<ReplyOnlyFn>("GetLocation")(&KeepReply); }},
  };
  for (const auto& service : services) {
    SCOPED_TRACE(service.name);
    // Cleared for each service, so the expected list is just its own pair, for example
    // "GetProc:GetOption" and "GetOption".
    refhost::Host().calls.clear();
    service.call();
    EXPECT_EQ(refhost::Host().calls,
              (std::vector<std::string>{std::string("GetProc:") + service.name, service.name}));
  }
}

TEST_F(ReferenceHostTest, MessageBoxesAreRecordedAndAnswered) {
  // The answer is preset, so no box has to be shown and the caller gets exactly this number back.
  refhost::Host().message_box_answer = 2;
  EXPECT_EQ(refhost::RecordMessageBox(nullptr, "text", "caption", 0x30), 2);
  ASSERT_EQ(refhost::Host().message_boxes.size(), 1u);
  EXPECT_EQ(refhost::Host().message_boxes[0].text, "text");
  EXPECT_EQ(refhost::Host().message_boxes[0].caption, "caption");
  EXPECT_EQ(refhost::Host().message_boxes[0].type, 0x30u);
}

// --- The fixture site ---

std::string SitePage(const std::string& url) {
  // Uses find because operator[] would insert an empty page for an unknown URL. The marker text
  // also keeps a URL that is not served apart from one served with an empty page, as id=1006 is.
  const auto page = refhost::Host().pages.find(url);
  return page == refhost::Host().pages.end() ? "(not served)" : page->second.text;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& find) {
  size_t count = 0;
  for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + 1)) ++count;
  return count;
}

TEST_F(ReferenceHostTest, FixtureSiteServesThePagesTheTestsNeed) {
  std::string error;
  // Fatal on failure, since every later check reads pages that this call must have stored.
  ASSERT_TRUE(refhost::LoadSite(TESSALY_SITE_MANIFEST, &error)) << error;
  const std::string www = "https://www.tessaly.com/";
  const std::string not_found = "the page you requested cannot be found";
  struct Case {
    std::string url;
    size_t file_markers;  // "file-name-view1"
    bool missing;         // carries the not-found text
  } cases[] = {
      {www + "en-us/download/details.aspx?id=1001", 0, false},
      {www + "en-us/download/confirmation.aspx?id=1001", 1, false},
      {www + "de-de/download/confirmation.aspx?id=1001", 1, false},
      {www + "fr-fr/download/confirmation.aspx?id=1001", 1, false},
      {www + "en-us/download/details.aspx?id=1002", 0, false},
      {www + "en-us/download/confirmation.aspx?id=1002", 3, false},
      {www + "en-us/download/details.aspx?id=1003", 0, false},
      {www + "en-us/download/confirmation.aspx?id=1003", 1, false},
      {www + "en-us/download/details.aspx?id=1004", 0, true},
      {www + "de-de/download/details.aspx?id=1005", 0, false},
      {www + "de-de/download/confirmation.aspx?id=1005", 0, true},
      {www + "en-US/download/confirmation.aspx?id=1005", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string page = SitePage(c.url);
    EXPECT_EQ(Count(page, "file-name-view1"), c.file_markers);
    EXPECT_EQ(Count(page, not_found), c.missing ? 1u : 0u);
    // This also catches a row whose URL is not served. "(not served)" holds neither marker and
    // would pass a row of 0 and false, but operator[] then adds a page with empty headers, where
    // the search fails. The leading line break means that the cookie is not the first header.
    EXPECT_NE(refhost::Host().pages[c.url].headers.find("\r\nSet-Cookie: "), std::string::npos);
  }
  // 1001: three languages, one file with a blank, Additional Information.
  const std::string details = SitePage(www + "en-us/download/details.aspx?id=1001");
  EXPECT_EQ(Count(details, "<option value=\""), 3u);
  EXPECT_EQ(Count(details, "<option value=\"en-us\" selected=\"selected\">English</option>"), 1u);
  EXPECT_EQ(Count(details, "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">"), 1u);
  EXPECT_NE(SitePage(www + "en-us/download/confirmation.aspx?id=1001")
                .find(":{url:\"https://download.tessaly.com/download/7/3/A/73A1001E-ENU/"
                      "setup file.exe\""),
            std::string::npos);
  EXPECT_EQ(refhost::Host().pages[www + "en-us/download/details.aspx?id=1001"].location,
            www + "en-us/download/details.aspx?id=1001");
  // 1002: the location on the bare host; three file rows.
  EXPECT_EQ(refhost::Host().pages[www + "en-us/download/details.aspx?id=1002"].location,
            "https://tessaly.com/en-us/download/details.aspx?id=1002");
  const std::string files = SitePage(www + "en-us/download/confirmation.aspx?id=1002");
  // Name, link and size are counted separately, so a row that lacks one of them shows up as a
  // count below 3.
  EXPECT_EQ(Count(files, "<td class=\"file-name\""), 3u);
  EXPECT_EQ(Count(files, "file-link\"><a href=\"https://download.tessaly.com/download/"), 3u);
  EXPECT_EQ(Count(files, "<td class=\"file-size\">"), 3u);
  // 1003: English only, without Additional Information.
  const std::string english = SitePage(www + "en-us/download/details.aspx?id=1003");
  EXPECT_EQ(Count(english, "<div class=\"language\">English</div>"), 1u);
  // A page in one language names it in a plain element and offers no options, unlike the three
  // options of 1001.
  EXPECT_EQ(Count(english, "<option value=\""), 0u);
  EXPECT_EQ(Count(english, "Additional Information"), 0u);
  // 1006: served, but empty.
  EXPECT_EQ(SitePage(www + "en-us/download/details.aspx?id=1006"), "");
}

// --- Manifest errors ---

class ManifestTest : public ReferenceHostTest {
 protected:
  // This override replaces the base version, so the base must be called explicitly to reset the
  // host and the replies.
  void SetUp() override {
    ReferenceHostTest::SetUp();
    // A folder of this run's own: builds and checkouts side by side run the
    // same tests at once.
    std::random_device seed;
    dir_ = fs::temp_directory_path() /
           (std::string("tessaly-manifest-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
            std::to_string(seed()) + std::to_string(seed()));
    // create_directories returns false for a folder that already exists, so this also fails if the
    // name is already taken.
    ASSERT_TRUE(fs::create_directories(dir_));
    // Binary mode keeps the \r\n as written on every platform. The temporary stream is closed at
    // the end of the statement, so the file is complete before a test reads it.
    std::ofstream(dir_ / "page.html", std::ios::binary) << "<p>page</p>\r\n";
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Each call overwrites the same manifest.txt, so only the latest content exists. It lies beside
  // page.html, which is how the relative "page page.html" finds its file.
  std::string Write(const std::string& content) {
    const fs::path path = dir_ / "manifest.txt";
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  fs::path dir_;
};

TEST_F(ManifestTest, BlocksBecomePages) {
  // The first block ends its lines with \r\n and the second with \n; both must parse alike, with
  // no \r left in a value.
  const std::string manifest = Write(
      "# comment\n\nurl http://a/\r\npage page.html\r\nheader A: 1\r\nheader B: 2 x\r\n"
      "url http://b/\nlocation http://b/final\n");
  std::string error;
  ASSERT_TRUE(refhost::LoadSite(manifest, &error)) << error;
  const refhost::Page& a = refhost::Host().pages["http://a/"];
  EXPECT_EQ(a.text, "<p>page</p>\r\n");  // byte for byte
  // Without a location line, the page's own URL serves as its location.
  EXPECT_EQ(a.location, "http://a/");
  // Header lines are joined by \r\n with none after the last, and the space inside "2 x" is kept.
  EXPECT_EQ(a.headers, "A: 1\r\nB: 2 x");
  const refhost::Page& b = refhost::Host().pages["http://b/"];
  EXPECT_EQ(b.text, "");
  EXPECT_EQ(b.location, "http://b/final");
  EXPECT_EQ(b.headers, "");
  EXPECT_EQ(refhost::Host().pages.size(), 2u);
}

TEST_F(ManifestTest, ErrorsNameTheFileAndLine) {
  struct Case {
    const char* content;
    int line;
    const char* says;
  } cases[] = {
      {"url http://a/\nfetch now\n", 2, "unknown directive"},
      {"page page.html\n", 1, "before the first url"},
      {"# c\nurl http://a/\npage missing.html\n", 3, "missing.html"},
      {"url http://a/\nurl http://a/\n", 2, "twice"},
      {"url http://a/\nurl http://b/\nurl http://a/\n", 3, "twice"},
      {"url http://a/\nlocation x\nlocation y\n", 3, "second location"},
      {"url http://a/\npage page.html\npage page.html\n", 3, "second page"},
      {"url\n", 1, "url"},
      {"url http://a/\nheader\n", 2, "header"},
      // Only regular files are read: not a folder.
      {"url http://a/\npage .\n", 2, "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    refhost::ResetHost();
    // A page present beforehand shows that a failed load neither adds to the stored pages nor
    // clears them: the count must stay at 1.
    refhost::Host().pages["http://kept/"] = {"kept", "", ""};
    const std::string manifest = Write(c.content);
    std::string error;
    EXPECT_FALSE(refhost::LoadSite(manifest, &error));
    // rfind with position 0 can match only at the start, so this is a prefix test: the error must
    // begin with the manifest's path, then for example ":2: ".
    EXPECT_EQ(error.rfind(manifest + ":" + std::to_string(c.line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // A manifest that fails adds nothing.
    EXPECT_EQ(refhost::Host().pages.size(), 1u);
  }
  std::string error;
  // When the manifest itself cannot be read there is no line to name, so only the path or the
  // reason is checked.
  EXPECT_FALSE(refhost::LoadSite((dir_ / "absent.txt").string(), &error));
  EXPECT_NE(error.find("absent.txt"), std::string::npos);
  EXPECT_FALSE(refhost::LoadSite(dir_.string(), &error));
  EXPECT_NE(error.find("a folder"), std::string::npos) << error;
#if !defined(_WIN32)
  // Nor a device that never ends.
  EXPECT_FALSE(refhost::LoadSite(Write("url http://a/\npage /dev/zero\n"), &error));
  EXPECT_NE(error.find(":2: cannot read the page file /dev/zero: a device"), std::string::npos)
      << error;
#endif
}

TEST_F(ManifestTest, ASavedSiteReadsBackAsItWasSaved) {
  // The first text holds a control byte and a byte above ASCII, which come back unchanged only if
  // the files are written and read as raw bytes.
  const std::vector<std::pair<std::string, refhost::Page>> pages = {
      {"http://a/?id=1", {"<p>one</p>\r\n\x01\xff", "http://a/?id=1", "A: 1\r\nSet-Cookie: x"}},
      {"http://a/moved", {"two", "http://b/final", ""}},
      {"http://a/empty", {"", "", "B: 2"}},  // an empty reply, and no location
  };
  const std::string folder = (dir_ / "recorded").string();
  std::string error;
  ASSERT_TRUE(refhost::SaveSite(folder, pages, &error)) << error;
  ASSERT_TRUE(refhost::LoadSite(folder + "/manifest.txt", &error)) << error;
  // Checked before the loop, because operator[] there would insert any missing page and hide a
  // wrong count.
  ASSERT_EQ(refhost::Host().pages.size(), pages.size());
  for (const auto& entry : pages) {
    SCOPED_TRACE(entry.first);
    const refhost::Page& read = refhost::Host().pages[entry.first];
    EXPECT_EQ(read.text, entry.second.text);
    EXPECT_EQ(read.location, entry.second.location);
    EXPECT_EQ(read.headers, entry.second.headers);
  }

  // What a manifest line cannot hold is refused, not written half.
  for (const refhost::Page& page :
       {refhost::Page{"x", "http://a/\nb", ""}, refhost::Page{"x", "http://a/", "A: 1\nB"}}) {
    EXPECT_FALSE(refhost::SaveSite((dir_ / "refused").string(), {{"http://a/", page}}, &error));
    EXPECT_NE(error.find("one manifest line"), std::string::npos) << error;
  }
  // The refusal must come before anything is created, so not even the folder may exist.
  EXPECT_FALSE(fs::exists(dir_ / "refused"));
}

// --- Bounded reading ---

TEST(BoundedReadTest, AFileUpToTheBoundIsReadByteForByteAndOneByteMoreIsRefused) {
  // 1 MiB is 1,048,576 bytes, so the loop tries 1,048,575 and 1,048,576, which must be read, and
  // 1,048,577, which must be refused.
  constexpr uint64_t kBound = uint64_t{1} << 20;
  for (const uint64_t size : {kBound - 1, kBound, kBound + 1}) {
    SCOPED_TRACE(size);
    std::string written(size, 'x');
    // The explicit length of 5 is needed because the text starts with a zero byte, which would
    // otherwise end it at once. Five bytes replace five, so the size stays exact.
    written.replace(0, 5, std::string("\0\r\n\x1a\xff", 5));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(written.data(), 1, written.size(), file), written.size());
    // The stream was just written to; it must be repositioned before it may be read, and reading
    // has to start at the first byte.
    std::rewind(file);
    // Old content shows that a successful read replaces the string instead of appending, and that
    // a refused one empties it.
    std::string content = "left from before", error;
    const bool read = refhost::ReadBounded(file, &content, &error, kBound);
    std::fclose(file);
    if (size <= kBound) {
      EXPECT_TRUE(read) << error;
      // A plain comparison inside EXPECT_TRUE keeps a failure from printing two strings of a
      // megabyte each.
      EXPECT_TRUE(content == written);
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(content, "");
      EXPECT_EQ(error, "larger than 1 MiB");
    }
  }
}

// A file over the tool's limit is refused by the size the system gives, before
// a byte of it is read: natively also one of 1 TiB (sparse, holding nothing),
// which a read to the bound would take far too long over. One of the limit's
// size is read whole (natively: the Win32 process has room for it, but not
// to spare beside the other tests).
TEST(BoundedReadTest, AFileOverTheLimitIsRefusedByItsSizeUnreadAndOneOfItsSizeIsRead) {
  const fs::path dir =
      fs::temp_directory_path() / ("tessaly-bound-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  struct Case {
    uint64_t size;
    bool read;
  };
  std::vector<Case> cases = {{refhost::kMaxInputBytes + 1, false}};
#if !defined(_WIN32)
  cases.push_back({uint64_t{1} << 40, false});
  cases.push_back({refhost::kMaxInputBytes, true});
#endif
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.size);
    const fs::path big = dir / "big.har";
    // Truncates what the previous case left and writes one byte. The stream closes at the end of
    // the statement, before the resize, which keeps this byte and fills the rest with zeros.
    std::ofstream(big).put('{');
    fs::resize_file(big, entry.size);
    std::string content = "left from before", error;
    EXPECT_EQ(refhost::ReadInputFile(big.string(), &content, &error), entry.read) << error;
    if (entry.read) {
      EXPECT_EQ(content.size(), entry.size);
      EXPECT_EQ(content.front(), '{');
    } else {
      EXPECT_EQ(content, "");
      EXPECT_EQ(error, "larger than 256 MiB");
    }
  }
  fs::remove_all(dir);
}

#if !defined(_WIN32)
TEST(BoundedReadTest, APipeIsReadToItsEndAcrossItsPausesAndOneThatNeverEndsStopsAtTheBound) {
  // The writer pauses between its writes: a short read is not the end.
  std::FILE* paused = popen("printf 'first\\n'; sleep 0.2; printf 'second\\n'", "r");
  ASSERT_NE(paused, nullptr);
  std::string content, error;
  EXPECT_TRUE(refhost::ReadBounded(paused, &content, &error)) << error;
  pclose(paused);
  EXPECT_EQ(content, "first\nsecond\n");

  // A pipe says nothing of its size beforehand.
  std::FILE* endless = popen("yes", "r");
  ASSERT_NE(endless, nullptr);
  // The content still holds the first pipe's text at this point, so the empty string expected
  // below shows that the refusal cleared it.
  EXPECT_FALSE(refhost::ReadBounded(endless, &content, &error, uint64_t{1} << 20));
  // Closing the read end makes the next write of "yes" fail, which ends it; otherwise the wait for
  // the process would never return.
  pclose(endless);
  EXPECT_EQ(content, "");
  EXPECT_EQ(error, "larger than 1 MiB");
}
#endif

#if defined(__GLIBC__)
// A stream that gives some bytes and then fails, as a disk or a share may:
// nothing of what came before the failure is kept.
TEST(BoundedReadTest, AReadThatFailsPartWayKeepsNothingAndSaysWhy) {
  // Zeroing leaves the other callbacks null, which fopencookie accepts for a stream that is only
  // read.
  cookie_io_functions_t failing = {};
  failing.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
    // The lambda must convert to a C function pointer and so cannot capture; its state travels
    // through the cookie instead. The first call delivers bytes and sets the flag, and the next
    // one fails with EIO.
    bool* given = static_cast<bool*>(cookie);
    if (*given) {
      errno = EIO;
      return -1;
    }
    *given = true;
    const std::string part = "the first part";
    // A read callback may return fewer bytes than asked for but must never write more than size,
    // hence the smaller of the two.
    const size_t length = part.size() < size ? part.size() : size;
    part.copy(buffer, length);
    return static_cast<ssize_t>(length);
  };
  bool given = false;
  std::FILE* file = fopencookie(&given, "r", failing);
  ASSERT_NE(file, nullptr);
  std::string content = "left from before", error;
  EXPECT_FALSE(refhost::ReadBounded(file, &content, &error));
  std::fclose(file);
  // Shows that the first part really was delivered, so the empty content below comes from
  // discarding it, not from a failure on the first read.
  EXPECT_TRUE(given);
  EXPECT_EQ(content, "");
  // The message carries the system's text for EIO, so errno has to be picked up before another
  // call can change it.
  EXPECT_EQ(error, std::string("cannot be read: ") + std::strerror(EIO));
}
#endif

}  // namespace
