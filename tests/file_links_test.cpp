// The second half of a request: the confirmation page in the settled
// language, its fallback, and the single file's link or the file listing.
#include "tests/host_fixture.h"
#include "tests/site_pages.h"

#include "core/site.h"
#include "platform/host_platform.h"

namespace hosttest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kTitle[] = "Plugin tessaly v 1.6";
constexpr char kDetailsLink[] = "https://www.tessaly.com/en-us/download/details.aspx?id=7";
// The details link with only the page name changed: host, language segment and query carry over.
constexpr char kConfirmation[] = "https://www.tessaly.com/en-us/download/confirmation.aspx?id=7";
constexpr char kTryingLine[] =
    "! Download for this language may be not available. Trying en-US version...";

class FileLinksTest : public PluginTest {
 protected:
  // An English-only details page: the language is en-us without a listing.
  void ServeDetails(const std::string& location = kDetailsLink) {
    // `location` is the address the page is reported to come from. The confirmation address is
    // built from it, not from the link asked for, so a test can pass another language here.
    ServePage(kDetailsLink, FixturePage("details_en_only.html"), location);
  }

  // Whatever Init leaves in the log and the results is dropped before Resolve, so tests can match
  // both lists exactly, even when they call this in a loop. The trace file and `fetched` are not
  // cleared here: a loop that counts trace events deletes the file itself.
  int32_t ResolveDetails(int32_t debug = 0) {
    Init(debug);
    host().results.clear();
    host().log.clear();
    return Resolve(kDetailsLink);
  }

  // The link text each Item event ended up with, in the order of the trace.
  std::vector<std::string> ItemBuffers() const {
    std::vector<std::string> buffers;
    for (const TraceEvent& item : TraceOf("Item")) buffers.push_back(item.values.at("buffer"));
    return buffers;
  }
};

TEST_F(FileLinksTest, SingleFileBecomesTheResultLine) {
  ServeDetails();
  ServePage(kConfirmation,
            SingleFilePage("https://download.tessaly.com/download/1/A/setup file.exe"));
  EXPECT_EQ(ResolveDetails(), 0);
  // The scheme stays as the page gives it.
  EXPECT_THAT(host().results,
              ElementsAre("https://download.tessaly.com/download/1/A/setup%20file.exe|0"));
  EXPECT_THAT(host().log, ElementsAre(kTitle));
  const auto extracts = TraceOf("ExtractString");
  // The listing test below traces a single ExtractString, so the second one here is the search for
  // the file's address.
  ASSERT_EQ(extracts.size(), 2u);
  EXPECT_EQ(extracts[1].values.at("start"), ":{url:\"");
  EXPECT_EQ(extracts[1].values.at("end"), "\"");
  // The same bound at which LongAddressIsCutAtTheBufferSize expects the address to end.
  EXPECT_EQ(extracts[1].values.at("size"), "2047");
  // The add-on has to be released however a request ends, so the tests of other endings check this
  // last event too.
  EXPECT_EQ(TraceNames().back(), "orveladdon unload");
}

// Encoding works on bytes, not characters: 0xE9 becomes "%E9" with no regard to UTF-8. A percent
// sign is always escaped, so the step is not idempotent and must run once per address. Square
// brackets are escaped although other URL punctuation passes through.
TEST_F(FileLinksTest, AddressIsPercentEncodedByteByByte) {
  struct {
    std::string address;
    std::string encoded;
  } cases[] = {
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/100%", "http://h/100%25"},
      {"http://h/a%20b", "http://h/a%2520b"},  // encoded a second time
      {"http://h\\dir\\f", "http://h%5Cdir%5Cf"},
      {"http://h/caf\xE9\xFF", "http://h/caf%E9%FF"},
      {"http://h/!#$&'()*+,-./:;=?@_~", "http://h/!#$&'()*+,-./:;=?@_~"},
      {"http://h/<>[]{}^`|", "http://h/%3C%3E%5B%5D%7B%7D%5E%60%7C"},
      {"https://h/x?a=https://y", "https://h/x?a=https://y"},
  };
  ServeDetails();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Serving the same address again replaces the page of the case before; the details page stays
    // the same throughout.
    ServePage(kConfirmation, SingleFilePage(c.address));
    ResolveDetails();
    EXPECT_THAT(host().results, ElementsAre(c.encoded + "|0"));
  }
}

TEST_F(FileLinksTest, LongAddressIsCutAtTheBufferSize) {
  const std::string address = "http://h/" + std::string(3000, 'a');
  ServeDetails();
  ServePage(kConfirmation, SingleFilePage(address));
  ResolveDetails();
  EXPECT_THAT(host().results, ElementsAre(address.substr(0, 2047) + "|0"));
}

// A reply that is neither a file page nor a not-found page ends the request with 0 and no result,
// not even "%notfound%", and does not start the en-US fallback. The file marker is matched by
// case, hence VIEW1 in the second case; the third has the marker but no `:{url:"` to read an
// address from.
TEST_F(FileLinksTest, EndingsWithoutAResultLine) {
  struct {
    const char* name;
    std::string page;  // empty: the host delivers nothing
  } cases[] = {
      {"empty reply", ""},
      {"no file marker", "<p>file-name-VIEW1 is not the marker</p>"},
      {"no address", "<span class=\"file-name-view1\">f</span> {uri:\"x\"}"},
  };
  ServeDetails();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServePage(kConfirmation, c.page);
    EXPECT_EQ(ResolveDetails(), 0);
    EXPECT_THAT(host().results, IsEmpty());
    EXPECT_THAT(host().log, ElementsAre(kTitle));
    EXPECT_EQ(TraceNames().back(), "orveladdon unload");
  }
}

TEST_F(FileLinksTest, LanguageGoesIntoEveryExactOccurrenceOfTheSegment) {
  // The page is English only, so the settled language is en-us while its address still says de-de.
  // The segment is replaced in the path and again in the query, but "/DE-DE/" stays because the
  // match is case-sensitive.
  ServeDetails("https://www.tessaly.com/de-de/download/details.aspx?id=7&back=/de-de/&u=/DE-DE/");
  ResolveDetails();
  // No confirmation page is served, as only the address asked for matters. The assertion guards
  // the index below.
  ASSERT_EQ(host().fetched.size(), 2u);
  EXPECT_EQ(host().fetched[1],
            "https://www.tessaly.com/en-us/download/confirmation.aspx?id=7&back=/en-us/&u=/DE-DE/");
}

TEST_F(FileLinksTest, MissingLanguageVersionFallsBackToEnUs) {
  ServePage("https://www.tessaly.com/de-de/download/details.aspx?id=7",
            FixturePage("details_languages.html"));
  ServePage("https://www.tessaly.com/de-de/download/confirmation.aspx?id=7", NotFoundPage());
  // The fallback spells the segment "en-US", unlike the "en-us" of a settled language, so the two
  // fetches can be told apart.
  ServePage("https://www.tessaly.com/en-US/download/confirmation.aspx?id=7",
            SingleFilePage("http://download.tessaly.com/download/de.exe"));
  Init();
  // ResolveDetails is tied to kDetailsLink, so the same clearing between Init and Resolve is done
  // by hand.
  host().log.clear();
  host().results.clear();
  EXPECT_EQ(Resolve("https://www.tessaly.com/de-de/download/details.aspx?id=7"), 0);
  EXPECT_THAT(host().fetched,
              ElementsAre("https://www.tessaly.com/de-de/download/details.aspx?id=7",
                          "https://www.tessaly.com/de-de/download/confirmation.aspx?id=7",
                          "https://www.tessaly.com/en-US/download/confirmation.aspx?id=7"));
  EXPECT_THAT(host().log, ElementsAre(kTitle, kTryingLine));
  EXPECT_THAT(host().results, ElementsAre("http://download.tessaly.com/download/de.exe|0"));
}

// The first try is already en-us, yet the fallback still runs, since its address differs in case.
// A second not-found page must end the request instead of starting another round: three fetches,
// then the marker result.
TEST_F(FileLinksTest, FallbackRunsOnceAndThenReportsNotFound) {
  ServeDetails();
  ServePage(kConfirmation, NotFoundPage());
  ServePage("https://www.tessaly.com/en-US/download/confirmation.aspx?id=7", NotFoundPage());
  EXPECT_EQ(ResolveDetails(), 0);
  EXPECT_THAT(host().fetched,
              ElementsAre(kDetailsLink, kConfirmation,
                          "https://www.tessaly.com/en-US/download/confirmation.aspx?id=7"));
  EXPECT_THAT(host().log,
              ElementsAre(kTitle, kTryingLine, "! The en-US version is not available either."));
  // The marker stands alone, without the "|0" that follows a file's address.
  EXPECT_THAT(host().results, ElementsAre("%notfound%"));
  EXPECT_EQ(TraceNames().back(), "orveladdon unload");
}

TEST_F(FileLinksTest, DebugModeDumpsEachConfirmationPage) {
  ServeDetails();
  ServePage(kConfirmation, NotFoundPage(), "", "Set-Cookie: id=1");
  ServePage("https://www.tessaly.com/en-US/download/confirmation.aspx?id=7",
            SingleFilePage("http://h/f.exe"), "", "Content-Length: 10");
  ResolveDetails(1);
  // The first file written is the details page. Both confirmation pages go to one path, so on disk
  // the later dump takes the place of the earlier; the host's record keeps both.
  ASSERT_EQ(host().written_files.size(), 3u);
  EXPECT_EQ(host().written_files[1].first, work_dir_ + core::kConfirmationDump);
  EXPECT_EQ(host().written_files[1].second, NotFoundPage());
  EXPECT_EQ(host().written_files[2].first, work_dir_ + core::kConfirmationDump);
  EXPECT_EQ(host().written_files[2].second, SingleFilePage("http://h/f.exe"));
  // Headers reach the log in debug mode, so a cookie's value must be replaced, while an ordinary
  // header passes unchanged.
  EXPECT_THAT(host().log, Contains("Set-Cookie: <redacted>"));
  EXPECT_THAT(host().log, Contains("Content-Length: 10"));
}

// The pages of a request are read into one buffer: a page longer than the
// one before it, then a shorter one, each arrives whole and alone.
TEST_F(FileLinksTest, PagesLongerAndShorterThanTheLastArriveWhole) {
  ServeDetails();
  // The 65536 extra bytes make this page outgrow the buffer's earlier content, and it must still
  // be recognised as not found.
  const std::string long_missing = NotFoundPage() + std::string(1 << 16, 'x');
  // Checks the premise: if the fixture page ever grew past this one, the test would no longer
  // cover a longer page after a shorter one.
  ASSERT_GT(long_missing.size(), FixturePage("details_en_only.html").size());
  ServePage(kConfirmation, long_missing);
  ServePage("https://www.tessaly.com/en-US/download/confirmation.aspx?id=7",
            SingleFilePage("http://h/f.exe"));
  // Debug mode is on for its dumps, which show the pages byte for byte. A tail of the long page
  // left behind the short one would show in the third.
  EXPECT_EQ(ResolveDetails(1), 0);
  ASSERT_EQ(host().written_files.size(), 3u);
  EXPECT_EQ(host().written_files[0].second, FixturePage("details_en_only.html"));
  EXPECT_EQ(host().written_files[1].second, long_missing);
  EXPECT_EQ(host().written_files[2].second, SingleFilePage("http://h/f.exe"));
  EXPECT_THAT(host().results, ElementsAre("http://h/f.exe|0"));
}

TEST_F(FileLinksTest, SeveralFilesGoToTheListLibrary) {
  const std::vector<std::string> links = {"https://download.tessaly.com/download/a b.msi",
                                          "https://download.tessaly.com/download/c%d.msi",
                                          "https://download.tessaly.com/download/e.msi"};
  ServeDetails();
  ServePage(kConfirmation, MultiFilePage(links));
  EXPECT_EQ(ResolveDetails(1), 0);
  EXPECT_THAT(host().log, Contains("! There are multiple files available for this download (3)"));

  const auto listings = TraceOf("ProcessFolders");
  ASSERT_EQ(listings.size(), 1u);
  // Only these arguments are compared. Looking them up with at() makes a missing one throw instead
  // of passing unnoticed.
  const std::map<std::string, std::string> expected = {
      {"site", "tessaly.com"},
      {"pageLength", std::to_string(MultiFilePage(links).size())},
      {"arg3", "0"},
      {"arg4", "1"},
      {"ItemMarker", "<td class=\"file-name\""},
      {"ItemMarker2", ""},
      {"LinkMarker", "file-link\"><a href=\"%dlnk%\""},
      {"LinkMarker2", ""},
      {"SizeMarker", "<td class=\"file-size\">%fsize%</td>"},
      {"SizeMarker2", ""},
      {"CallerName", "tessaly_com"},
      {"PageLink", kDetailsLink},
      {"flags", "268"},
      {"debug", "1"},
      {"logLine", AddressOf(&refhost::LogLine)},
      {"addQuery", Address(refhost::GetProc("AddQuery"))},
      {"setResult", AddressOf(&refhost::SetResult)},
      {"getProc", AddressOf(&refhost::GetProc)},
  };
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(listings[0].values.at(key), value) << key;
  }
  // The links come back encoded, "https://" kept; the library reports them.
  const std::vector<std::string> encoded = {"https://download.tessaly.com/download/a%20b.msi",
                                            "https://download.tessaly.com/download/c%25d.msi",
                                            "https://download.tessaly.com/download/e.msi"};
  // The percent sign in "c%d" comes back as "%25", by the same rule as for a single file.
  EXPECT_EQ(ItemBuffers(), encoded);
  EXPECT_THAT(host().results, ElementsAre(encoded[0] + "|0", encoded[1] + "|0", encoded[2] + "|0"));
  // The list library is loaded only once there is something to list, and is unloaded before the
  // add-on. A single ExtractString shows that no lone address is searched for.
  EXPECT_THAT(TraceNames(), ElementsAre("orveladdon load", "Init", "ExtractString", "tarnwell load",
                                        "ProcessFolders", "Item", "Item", "Item", "tarnwell unload",
                                        "orveladdon unload"));
}

// In these cases the flags are 260 plus eight times the stored number: 0 gives 260, 1 gives 268
// and 3 gives 284. An option never stored counts as 1.
TEST_F(FileLinksTest, PromptForFilesSetsTheFlags) {
  struct {
    const char* stored;  // null: never stored
    const char* flags;
  } cases[] = {{nullptr, "268"}, {"1", "268"}, {"0", "260"}, {"3", "284"}};
  ServeDetails();
  ServePage(kConfirmation, MultiFilePage({"http://a/1", "http://a/2"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored == nullptr ? "unset" : c.stored);
    host().options.clear();
    if (c.stored != nullptr) host().options[{"tessaly_com", "PromptForFiles"}] = c.stored;
    // Without this, the second case would find the first one's ProcessFolders event as well, and
    // the count of one would fail.
    platform::DeleteFileAt(trace_path_.c_str());
    ResolveDetails();
    const auto listings = TraceOf("ProcessFolders");
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].values.at("flags"), c.flags);
    EXPECT_EQ(listings[0].values.at("debug"), "0");  // the list library told debug mode is off
  }
  // The last case stored "3", so the "1" recorded here is the default handed over with the read,
  // not the stored value.
  EXPECT_EQ(host().option_reads.back().key, "PromptForFiles");
  EXPECT_EQ(host().option_reads.back().value, "1");
}

// One listing is for the languages and one for the files, so ProcessFolders runs twice on a
// library loaded once.
TEST_F(FileLinksTest, ListLibraryOpenedForTheLanguagesIsReused) {
  ServePage(kDetailsLink, FixturePage("details_languages.html"));
  ServePage(kConfirmation, MultiFilePage({"http://a/1", "http://a/2"}));
  ResolveDetails();
  size_t loads = 0;
  // Each comparison adds 1 when the name matches and 0 otherwise.
  for (const std::string& name : TraceNames()) loads += name == "tarnwell load";
  EXPECT_EQ(loads, 1u);
  EXPECT_EQ(TraceOf("ProcessFolders").size(), 2u);
  EXPECT_EQ(TraceNames().back(), "orveladdon unload");
}

TEST_F(FileLinksTest, MissingListLibraryEndsQuietly) {
  // An add-on folder with orveladdon.dll alone.
  host().exe_name = BinDir() + "variants" + PathSeparator() + "no-extract" + PathSeparator() + "h";
  ServeDetails();
  ServePage(kConfirmation, MultiFilePage({"http://a/1", "http://a/2"}));
  EXPECT_EQ(ResolveDetails(), 0);
  // The count of 2 is logged before the library is found missing, so it comes from the add-on's
  // own look at the page.
  EXPECT_THAT(host().log,
              ElementsAre(kTitle, "! Warning! Can't get additional information for this link!",
                          "! There are multiple files available for this download (2)",
                          "tarnwell.dll not found!"));
  EXPECT_THAT(host().results, IsEmpty());
}

// The size includes the terminating NUL, and the return value is the length without it. "a%20b"
// has 5 bytes, so size 6 holds it whole, while size 5 leaves room for 4, "a%20". Zero and negative
// sizes give 0.
TEST_F(FileLinksTest, EncodeFileLinkCutsToTheBuffer) {
  struct {
    const char* size;
    std::string buffer;
    const char* returned;
  } cases[] = {
      {"1", "", "0"},      {"6", "a%20b", "5"}, {"5", "a%20", "4"},
      {"8", "a%20b", "5"}, {"0", "", "0"},      {"-3", "", "0"},
  };
  ServeDetails();
  // Two links are needed to reach the list library at all; they are equal, so checking the first
  // item is enough.
  ServePage(kConfirmation, MultiFilePage({"a b", "a b"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    platform::SetEnvVar("TESSALY_STANDIN_ITEM_BUFFER_SIZE", c.size);
    platform::DeleteFileAt(trace_path_.c_str());
    ResolveDetails();
    const auto items = TraceOf("Item");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].values.at("buffer"), c.buffer);
    EXPECT_EQ(items[0].values.at("returned"), c.returned);
  }
  // The environment belongs to the process, so the last case's "-3" must not remain for later
  // tests.
  platform::SetEnvVar("TESSALY_STANDIN_ITEM_BUFFER_SIZE", "");
}

}  // namespace
}  // namespace hosttest
