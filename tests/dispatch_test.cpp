// The first half of a request: the title line, direct and unsupported links,
// the details page, the Additional Information, the location and the ending
// of each step, through PlgGetDirectLink.
#include <filesystem>
#include <fstream>

#include "core/site.h"
#include "platform/host_platform.h"
#include "tests/host_fixture.h"

namespace hosttest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kTitle[] = "Plugin tessaly v 1.6";
constexpr char kDetailsLink[] = "https://www.tessaly.com/en-us/download/details.aspx?id=7";

void Touch(const std::string& path) { std::ofstream(path) << "old dump"; }
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

class DispatchTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    Reinit();
  }

  // PlgInit again, with what the host saw of it forgotten.
  void Reinit(int32_t debug = 0) {
    Init(debug);
    host().calls.clear();
    host().results.clear();
    host().log.clear();
  }
};

TEST_F(DispatchTest, DirectLinkComesStraightBack) {
  const std::string links[] = {
      "https://download.tessaly.com/download/1/A/setup.exe",
      // A details-page pattern in it changes nothing.
      "http://download.tessaly.com/download/details.aspx?id=1",
  };
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    host().results.clear();
    host().log.clear();
    EXPECT_EQ(Resolve(link), host().set_result_answer);
    EXPECT_THAT(host().results, ElementsAre(link + "|0"));
    EXPECT_THAT(host().log, ElementsAre(kTitle, "! This lnk seems to be already direct"));
  }
  EXPECT_THAT(host().fetched, IsEmpty());
  EXPECT_THAT(Trace(), IsEmpty());
}

TEST_F(DispatchTest, UnsupportedLinkGetsTheWarningBoxAndNothingElse) {
  Touch(work_dir_ + core::kDetailsDump);
  host().message_box_answer = 1;
  const std::string links[] = {
      "https://www.tessaly.com/en-us/search.aspx?q=tool",
      // The direct-link pattern counts in its exact case only.
      "https://DOWNLOAD.tessaly.com/download/1/setup.exe",
      "",
  };
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    host().message_boxes.clear();
    EXPECT_EQ(Resolve(link), 1);
    ASSERT_EQ(host().message_boxes.size(), 1u);
    EXPECT_EQ(host().message_boxes[0].text, "This link is not supported by plugin!");
    EXPECT_EQ(host().message_boxes[0].caption, kTitle);
    EXPECT_EQ(host().message_boxes[0].type, 0x30u);
  }
  EXPECT_THAT(host().results, IsEmpty());
  EXPECT_THAT(host().fetched, IsEmpty());
  EXPECT_TRUE(Exists(work_dir_ + core::kDetailsDump));
}

TEST_F(DispatchTest, DetailsPatternsMatchInAnyCase) {
  const std::string links[] = {
      "https://www.tessaly.com/en-us/download/details.aspx?id=7",
      "https://www.tessaly.com/en-us/DOWNLOAD/Details.ASPX?ID=7",
      "https://www.tessaly.com/downloads/details.aspx?FamilyID=abc",
  };
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    host().fetched.clear();
    EXPECT_EQ(Resolve(link), 1);  // no page served: the empty-reply ending
    EXPECT_THAT(host().fetched, ElementsAre(link));
    EXPECT_THAT(host().message_boxes, IsEmpty());
  }
}

TEST_F(DispatchTest, EmptyReplyReturnsOneAndSaysNothing) {
  Touch(work_dir_ + core::kDetailsDump);
  Touch(work_dir_ + core::kConfirmationDump);
  EXPECT_EQ(Resolve(kDetailsLink), 1);
  EXPECT_THAT(host().log, ElementsAre(kTitle));
  EXPECT_THAT(host().results, IsEmpty());
  // The dumps of an earlier request are gone, debug mode or not.
  EXPECT_FALSE(Exists(work_dir_ + core::kDetailsDump));
  EXPECT_FALSE(Exists(work_dir_ + core::kConfirmationDump));
  EXPECT_THAT(Trace(), IsEmpty());
}

TEST_F(DispatchTest, MissingPageAnswersNotFound) {
  ServePage(kDetailsLink, FixturePage("not_found.html"));
  EXPECT_EQ(Resolve(kDetailsLink), host().set_result_answer);
  EXPECT_THAT(host().results, ElementsAre("%notfound%"));
  EXPECT_THAT(Trace(), IsEmpty());  // nothing loaded
}

TEST_F(DispatchTest, NotFoundMarkerCountsInExactCaseOnly) {
  ServePage(kDetailsLink, "<h1>The Page You Requested Cannot Be Found</h1>", "");
  EXPECT_EQ(Resolve(kDetailsLink), 0);
  EXPECT_THAT(host().results, IsEmpty());
  EXPECT_THAT(TraceNames(), Contains("ExtractString"));
}

TEST_F(DispatchTest, AddonLibraryThatDoesNotLoadEndsTheRequest) {
  host().exe_name = work_dir_ + "host.exe";  // no orveladdon.dll there
  Reinit();
  ServePage(kDetailsLink, FixturePage("details_languages.html"));
  EXPECT_EQ(Resolve(kDetailsLink), 0);
  EXPECT_THAT(host().log, ElementsAre(kTitle, "Error loading add-on library!"));
  EXPECT_THAT(host().results, IsEmpty());
}

TEST_F(DispatchTest, AdditionalInformationIsCutFromThePageAsFetched) {
  ServePage(kDetailsLink, FixturePage("details_languages.html"), "");
  Resolve(kDetailsLink);
  const auto extracts = TraceOf("ExtractString");
  ASSERT_EQ(extracts.size(), 1u);
  EXPECT_EQ(extracts[0].values.at("start"),
            "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">");
  EXPECT_EQ(extracts[0].values.at("end"), "</ul>");
  EXPECT_EQ(extracts[0].values.at("one"), "1");
  EXPECT_EQ(extracts[0].values.at("size"), "4095");
  EXPECT_EQ(extracts[0].values.at("found"), "1");
  EXPECT_THAT(host().log, ElementsAre(kTitle));
}

// The language listing gets the page without its selected attributes, in any
// case; the Additional Information is cut from the page as fetched.
TEST_F(DispatchTest, OnlyTheLanguageListingGetsTheCleanedPage) {
  const std::string page =
      "<select><option value=\"en-us\" selected=\"selected\">E</option>"
      "<option value=\"de-de\" SELECTED=\"Selected\">D</option></select>"
      "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\"> selected=\"selected\"</ul>";
  ServePage(kDetailsLink, page);
  Resolve(kDetailsLink);
  const auto extracts = TraceOf("ExtractString");
  const auto listings = TraceOf("ProcessFolders");
  ASSERT_EQ(extracts.size(), 1u);
  ASSERT_EQ(listings.size(), 1u);
  const size_t attribute = std::string(" selected=\"selected\"").size();
  EXPECT_EQ(extracts[0].values.at("pageLength"), std::to_string(page.size()));
  EXPECT_EQ(listings[0].values.at("pageLength"), std::to_string(page.size() - 3 * attribute));
}

TEST_F(DispatchTest, MissingSectionWarnsAndGoesOn) {
  ServePage(kDetailsLink, FixturePage("details_no_info.html"));
  Resolve(kDetailsLink);
  EXPECT_THAT(host().log, Contains("! Warning! Can't get additional information for this link!"));
  EXPECT_THAT(host().calls, Contains("GetLocation"));
}

TEST_F(DispatchTest, LibraryWithoutExtractStringCountsAsNotFound) {
  host().exe_name = BinDir() + "variants" + PathSeparator() + "no-extract" + PathSeparator() + "h";
  Reinit();
  ServePage(kDetailsLink, FixturePage("details_languages.html"));
  Resolve(kDetailsLink);
  EXPECT_THAT(host().log, Contains("! Warning! Can't get additional information for this link!"));
  EXPECT_THAT(host().calls, Contains("GetLocation"));
}

TEST_F(DispatchTest, NoLocationReleasesAndEnds) {
  host().silent_services = {"GetLocation"};
  ServePage(kDetailsLink, FixturePage("details_languages.html"));
  EXPECT_EQ(Resolve(kDetailsLink), 0);
  EXPECT_THAT(host().results, IsEmpty());
  EXPECT_THAT(host().log, ElementsAre(kTitle));
  EXPECT_THAT(TraceNames(),
              ElementsAre("orveladdon load", "Init", "ExtractString", "orveladdon unload"));
  // Nothing is asked after the location.
  EXPECT_EQ(host().calls.back(), "GetLocation");
}

TEST_F(DispatchTest, MissingLocationServiceEndsLikeNoLocation) {
  host().withheld_services = {"GetLocation"};
  ServePage(kDetailsLink, FixturePage("details_languages.html"));
  EXPECT_EQ(Resolve(kDetailsLink), 0);
  EXPECT_THAT(host().results, IsEmpty());
  EXPECT_THAT(TraceNames(), Contains("orveladdon unload"));
}

// The location is moved to the www host and turned into the confirmation
// page's link; the English-only page settles the language without a listing.
TEST_F(DispatchTest, ConfirmationLinkFromTheLocation) {
  struct {
    const char* location;
    const char* confirmation;
  } cases[] = {
      {"https://tessaly.com/en-us/download/details.aspx?id=7",
       "https://www.tessaly.com/en-us/download/confirmation.aspx?id=7"},
      {"https://www.tessaly.com/de-de/download/details.aspx?id=7",
       "https://www.tessaly.com/en-us/download/confirmation.aspx?id=7"},
      // Another host stays; a path in other case stays a details link.
      {"https://mirror.example.org/en-us/download/details.aspx?id=7",
       "https://mirror.example.org/en-us/download/confirmation.aspx?id=7"},
      {"https://tessaly.com/en-us/download/Details.aspx?id=7",
       "https://www.tessaly.com/en-us/download/Details.aspx?id=7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    host().fetched.clear();
    ServePage(kDetailsLink, FixturePage("details_en_only.html"), c.location);
    EXPECT_EQ(Resolve(kDetailsLink), 0);
    ASSERT_EQ(host().fetched.size(), 2u);
    EXPECT_EQ(host().fetched[1], c.confirmation);
  }
}

TEST_F(DispatchTest, PromptForLanguageIsReadWithItsDefault) {
  ServePage(kDetailsLink, FixturePage("details_en_only.html"));
  Resolve(kDetailsLink);
  ASSERT_FALSE(host().option_reads.empty());
  EXPECT_EQ(host().option_reads[0].section, "tessaly_com");
  EXPECT_EQ(host().option_reads[0].key, "PromptForLanguage");
  EXPECT_EQ(host().option_reads[0].value, "0");
}

TEST_F(DispatchTest, DebugModeDumpsThePageAndLogsRedactedHeaders) {
  Reinit(1);
  const std::string page = FixturePage("not_found.html");
  ServePage(kDetailsLink, page, "",
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: session=s3cr3t; path=/\r\n"
            "set-cookie: other=1\r\nX-Cookie-Hint: keep me\r\nAuthorization: Basic dXNlcg==\r\n"
            "PROXY-AUTHORIZATION: Basic cHJveHk=\r\nCookie:a=b\r\n");
  Resolve(kDetailsLink);
  ASSERT_EQ(host().written_files.size(), 1u);
  EXPECT_EQ(host().written_files[0].first, work_dir_ + core::kDetailsDump);
  EXPECT_EQ(host().written_files[0].second, page);
  EXPECT_THAT(
      host().log,
      ElementsAre(kTitle,
                  "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: <redacted>\r\n"
                  "set-cookie: <redacted>\r\nX-Cookie-Hint: keep me\r\nAuthorization: "
                  "<redacted>\r\nPROXY-AUTHORIZATION: <redacted>\r\nCookie: <redacted>\r\n"));
}

TEST_F(DispatchTest, NoShapeOfASecretHeaderReachesTheLog) {
  struct {
    const char* headers;
    const char* logged;
  } cases[] = {
      // Every secret name, in any case, with blanks or a tab before the colon.
      {"Set-Cookie2: s=SECRET", "Set-Cookie2: <redacted>"},
      {"SET-COOKIE2:SECRET", "SET-COOKIE2: <redacted>"},
      {"set-cookie : s=SECRET", "set-cookie : <redacted>"},
      {"Cookie\t:SECRET", "Cookie\t: <redacted>"},
      {"aUtHoRiZaTiOn  :  Bearer SECRET", "aUtHoRiZaTiOn  : <redacted>"},
      {"Proxy-Authorization: Basic SECRET", "Proxy-Authorization: <redacted>"},
      // A folded line takes the redaction of the header it continues, over
      // any number of folds, with blanks or tabs and any line end.
      {"Set-Cookie: a=b;\r\n c=SECRET\r\nX-Next: 1",
       "Set-Cookie: <redacted>\r\n <redacted>\r\nX-Next: 1"},
      {"Cookie: a\n\tb=SECRET\n  c=SECRET", "Cookie: <redacted>\n\t<redacted>\n  <redacted>"},
      {"Authorization: Basic\r  SECRET", "Authorization: <redacted>\r  <redacted>"},
      // ... and an ordinary header's folded line stays.
      {"X-Long: a\r\n b\r\nCookie: SECRET", "X-Long: a\r\n b\r\nCookie: <redacted>"},
      // Without a colon, a line whose first word is a secret name goes whole,
      // also when its value holds a colon further on.
      {"Set-Cookie SECRET", "<redacted>"},
      {"cookie=SECRET", "<redacted>"},
      {"Set-Cookie sid=SECRET; expires=Mon, 01 Jan 2024 10:00:00 GMT", "<redacted>"},
      {"Set-Cookie;SECRET\r\n more=SECRET", "<redacted>\r\n <redacted>"},
      {"Cookie SECRET\r\n\t  more=SECRET\r\nX-Next: 1",
       "<redacted>\r\n\t  <redacted>\r\nX-Next: 1"},
      // A folded line that continues no secret is judged by its own first
      // word, behind its blanks; so is a first line that begins folded.
      {"X-Long: a\r\n  Cookie SECRET", "X-Long: a\r\n  <redacted>"},
      {"X-Long: a\r\n\tSet-Cookie : SECRET", "X-Long: a\r\n\tSet-Cookie : <redacted>"},
      {" Set-Cookie: SECRET\r\n\tmore=SECRET", " Set-Cookie: <redacted>\r\n\t<redacted>"},
      {"\t cookie SECRET", "\t <redacted>"},
      {" X-Folded: keep\r\n more\r\nX-Next: 1", " X-Folded: keep\r\n more\r\nX-Next: 1"},
      // Other headers stay as they are, names that merely begin alike included.
      {"Set-Cookie3: keep\r\nCookies are fine\r\nX-Cookie: keep\r\nAuthorization-Hint: keep",
       "Set-Cookie3: keep\r\nCookies are fine\r\nX-Cookie: keep\r\nAuthorization-Hint: keep"},
      {"HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n"},
      // A name runs on over letters, digits and "-": a secret name followed
      // by any of them is another name.
      {"Cookie0 a\r\nCookie9 b\r\nCookieA c\r\nCookieZ d\r\nCookiea e\r\nCookiez f\r\nCookie- g",
       "Cookie0 a\r\nCookie9 b\r\nCookieA c\r\nCookieZ d\r\nCookiea e\r\nCookiez f\r\nCookie- g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    Reinit(1);
    ServePage(kDetailsLink, FixturePage("not_found.html"), "", c.headers);
    Resolve(kDetailsLink);
    EXPECT_THAT(host().log, ElementsAre(kTitle, c.logged));
  }
}

TEST_F(DispatchTest, DebugModeLogsEmptyHeadersToo) {
  Reinit(1);
  ServePage(kDetailsLink, FixturePage("not_found.html"));
  Resolve(kDetailsLink);
  EXPECT_THAT(host().log, ElementsAre(kTitle, ""));
}

TEST_F(DispatchTest, InitRunsOnlyWhenTheLibraryWasNotInTheProcess) {
  ServePage(kDetailsLink, FixturePage("details_languages.html"), "");
  Reinit(1);
  Resolve(kDetailsLink);
  auto inits = TraceOf("Init");
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_EQ(inits[0].values.at("debug"), "1");
  EXPECT_EQ(inits[0].values.at("logLine"), AddressOf(&refhost::LogLine));
  EXPECT_EQ(inits[0].values.at("writeTextFile"), AddressOf(&refhost::WriteTextFile));
  EXPECT_EQ(inits[0].values.at("getProc"), AddressOf(&refhost::GetProc));
  EXPECT_EQ(inits[0].values.at("threadId"), std::to_string(platform::CurrentThreadId()));

  // Each request loads afresh and initialises again...
  Resolve(kDetailsLink);
  EXPECT_EQ(TraceOf("Init").size(), 2u);

  // ...unless someone else holds the library: then it is theirs to initialise.
  platform::LibraryHandle held = platform::LoadLibraryFile((BinDir() + "orveladdon.dll").c_str());
  ASSERT_NE(held, nullptr);
  Resolve(kDetailsLink);
  EXPECT_EQ(TraceOf("Init").size(), 2u);
  EXPECT_EQ(TraceOf("ExtractString").size(), 3u);
  platform::ReleaseLibrary(held);
}

TEST_F(DispatchTest, TitleLineComesFirstOnEveryCall) {
  Resolve("https://download.tessaly.com/download/x.exe");
  Resolve("nonsense");
  Resolve(kDetailsLink);
  EXPECT_EQ(host().log[0], kTitle);
  EXPECT_EQ(host().log[2], kTitle);
  EXPECT_EQ(host().log[3], kTitle);
}

}  // namespace
}  // namespace hosttest
