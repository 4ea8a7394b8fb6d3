// Settling the download language: the ForceLanguage option, the link's
// language segment, the page's languages and the language dialog, seen from
// the host through PlgGetDirectLink.
#include <deque>

#include "tests/host_fixture.h"
#include "text/text.h"

namespace hosttest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kWantedNotOfferedLine[] =
    "\xCF\xF0\xE5\xE4\xEF\xEE\xF7\xE8\xF2\xE0\xE5\xEC\xFB\xE9 \xFF\xE7\xFB\xEA \xED\xE5 "
    "\xED\xE0\xE9\xE4\xE5\xED \xE2 \xF1\xEF\xE8\xF1\xEA\xE5 \xE4\xEE\xF1\xF2\xF3\xEF\xED\xFB\xF5, "
    "\xE8\xF1\xEF\xEE\xEB\xFC\xE7\xF3\xE5\xEC EN-US.";

// A details page offering these language codes, in this order.
std::string PageOffering(const std::vector<std::string>& codes) {
  std::string page = "<html><body><select id=\"lang\">\n";
  for (const std::string& code : codes) {
    page += "  <option value=\"" + code + "\">" + code + "</option>\n";
  }
  return page + "</select>\n</body></html>\n";
}

std::string Descriptor(const std::string& value, const std::vector<std::string>& codes) {
  std::string select =
      "type=select|left=110|top=13|width=100|height=20|name=lngname|value=" + value;
  for (size_t i = 0; i < codes.size(); ++i) {
    select += "|item" + std::to_string(i + 1) + "=" + codes[i];
  }
  return "type=form|width=250|height=100|caption=Language select dialog\n"
         "type=label|left=15|top=15|width=100|height=17|value=Select language:\n" +
         select + "\n";
}

class LanguageTest : public PluginTest {
 protected:
  // Resolves a details link under `path` (e.g. "/en-us/download/") and
  // returns the language written into the confirmation link, "" when the
  // request ended without one.
  std::string SettleLanguage(const std::string& path, const std::string& page, int debug = 0) {
    const std::string link = "https://www.tessaly.com" + path + "details.aspx?id=7";
    ServePage(link, page);
    Init(debug);
    host().log.clear();
    Resolve(link);
    if (host().fetched.size() < 2) return std::string();
    // https://www.tessaly.com/<language>/download/confirmation.aspx?id=7
    const std::string& confirmation = host().fetched[1];
    const int64_t first = text::FindText(confirmation, "/", 10);
    const int64_t second = text::FindText(confirmation, "/", first + 1);
    return text::MidText(confirmation, first + 1, second - first - 1);
  }

  void SetOption(const std::string& key, const std::string& value) {
    host().options[{"tessaly_com", key}] = value;
  }

  size_t ListingPasses() const { return TraceOf("ProcessFolders").size(); }
};

struct PathCase {
  const char* name;
  const char* force_language;  // ForceLanguage stored, or null for none
  const char* prompt;          // PromptForLanguage stored, or null for none
  const char* path;            // the link's path up to details.aspx
  std::vector<std::string> offered;
  std::deque<std::string> replies;  // the dialog's answers
  const char* expected;
  bool dialog;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class LanguagePathTest : public LanguageTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(LanguagePathTest, SettlesAsThePathSays) {
  const PathCase& c = GetParam();
  if (c.force_language != nullptr) SetOption("ForceLanguage", c.force_language);
  if (c.prompt != nullptr) SetOption("PromptForLanguage", c.prompt);
  host().form_replies = c.replies;
  EXPECT_EQ(SettleLanguage(c.path, PageOffering(c.offered)), c.expected);
  EXPECT_EQ(host().forms.size(), c.dialog ? 1u : 0u);
}

const std::vector<std::string> kThree = {"en-us", "de-de", "fr-FR"};

INSTANTIATE_TEST_SUITE_P(
    Paths, LanguagePathTest,
    ::testing::Values(
        PathCase{"LinkLanguageOffered",
                 nullptr,
                 nullptr,
                 "/de-de/download/",
                 kThree,
                 {},
                 "de-de",
                 false},
        PathCase{"LinkLanguageInCapitals",
                 nullptr,
                 nullptr,
                 "/DE-DE/download/",
                 kThree,
                 {},
                 "de-de",
                 false},
        PathCase{
            "ForcedLanguageWins", "de-DE", nullptr, "/en-us/download/", kThree, {}, "de-de", false},
        PathCase{
            "ForcedMatchesInAnyCase", "FR-fr", "0", "/en-us/download/", kThree, {}, "fr-fr", false},
        PathCase{"NoLanguageSegment", nullptr, nullptr, "/download/", kThree, {}, "en-us", false},
        PathCase{
            "WantedNotOffered", "it-it", nullptr, "/en-us/download/", kThree, {}, "en-us", false},
        PathCase{"NoLanguageListed", nullptr, "1", "/en-us/download/", {}, {}, "", false},
        PathCase{"UserChoosesAsThePageGivesIt",
                 nullptr,
                 "1",
                 "/de-de/download/",
                 kThree,
                 {"lngname=2\n"},
                 "fr-FR",
                 true},
        PathCase{"UserKeepsThePreselected",
                 nullptr,
                 "1",
                 "/de-de/download/",
                 kThree,
                 {"lngname=1\n"},
                 "de-de",
                 true},
        PathCase{"UserCancels", nullptr, "1", "/de-de/download/", kThree, {""}, "", true},
        PathCase{"IndexPastTheItems",
                 nullptr,
                 "1",
                 "/de-de/download/",
                 kThree,
                 {"lngname=3\n"},
                 "",
                 true},
        PathCase{
            "NegativeIndex", nullptr, "1", "/de-de/download/", kThree, {"lngname=-1\n"}, "", true},
        PathCase{"PromptFlagIsTheLowByte",
                 nullptr,
                 "256",
                 "/de-de/download/",
                 kThree,
                 {},
                 "de-de",
                 false}),
    [](const ::testing::TestParamInfo<PathCase>& param_info) { return param_info.param.name; });

TEST_F(LanguageTest, EnglishOnlyPageNeedsNoListNorDialog) {
  SetOption("PromptForLanguage", "1");
  EXPECT_EQ(SettleLanguage("/de-de/download/", FixturePage("details_en_only.html"), 1), "en-us");
  EXPECT_THAT(host().forms, IsEmpty());
  EXPECT_THAT(TraceNames(), Not(Contains("tarnwell load")));
  EXPECT_THAT(host().log, Contains("No additional languages found for this link."));
}

TEST_F(LanguageTest, DebugLineNamesTheLinkAndTheWantedLanguage) {
  SettleLanguage("/en-us/download/", FixturePage("details_languages.html"), 1);
  EXPECT_THAT(host().log, Contains("Orig lng: #en-us#, wanted: #en-us#"));
  SetOption("ForceLanguage", "De-DE");
  SettleLanguage("/EN-us/download/", FixturePage("details_languages.html"), 1);
  EXPECT_THAT(host().log, Contains("Orig lng: #en-us#, wanted: #de-de#"));
}

TEST_F(LanguageTest, QuietWithoutDebugMode) {
  SettleLanguage("/it-it/download/", FixturePage("details_languages.html"), 0);
  for (const std::string& line : host().log) {
    EXPECT_EQ(line.find("Orig lng"), std::string::npos);
    EXPECT_NE(line, kWantedNotOfferedLine);
  }
}

TEST_F(LanguageTest, ListingPassHasTheLanguagePattern) {
  SettleLanguage("/en-us/download/", FixturePage("details_languages.html"), 1);
  const auto passes = TraceOf("ProcessFolders");
  ASSERT_EQ(passes.size(), 1u);
  const std::map<std::string, std::string> expected = {
      {"site", ""},
      {"arg3", "0"},
      {"arg4", "1"},
      {"ItemMarker", "<option value=\""},
      {"ItemMarker2", ""},
      {"LinkMarker", "<option value=\"%dlnk%\""},
      {"LinkMarker2", ""},
      {"SizeMarker", ""},
      {"SizeMarker2", "(null)"},
      {"CallerName", "(null)"},
      {"PageLink", "(null)"},
      {"flags", "0"},
      {"debug", "0"},  // even in debug mode
      {"logLine", "(null)"},
      {"addQuery", "(null)"},
      {"setResult", "(null)"},
      {"getProc", "(null)"},
  };
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(passes[0].values.at(key), value) << key;
  }
  EXPECT_NE(passes[0].values.at("callback"), "(null)");
  // Each language option reached the callback, as the page gives it.
  std::vector<std::string> items;
  for (const TraceEvent& item : TraceOf("Item")) items.push_back(item.fields.at(0));
  EXPECT_THAT(items, ElementsAre("en-us", "de-de", "fr-fr"));
}

TEST_F(LanguageTest, DialogPreselectsTheMatchedItem) {
  SetOption("PromptForLanguage", "1");
  host().form_replies = {"lngname=2\n"};
  EXPECT_EQ(SettleLanguage("/de-de/download/", PageOffering({"en-us", "de-de", "fr-fr"})), "fr-fr");
  EXPECT_THAT(host().forms, ElementsAre(Descriptor("1", {"en-us", "de-de", "fr-fr"})));
}

TEST_F(LanguageTest, LaterMatchIsPreselected) {
  SetOption("PromptForLanguage", "1");
  host().form_replies = {""};
  SettleLanguage("/de-de/download/", PageOffering({"de-de", "en-us", "DE-DE"}));
  EXPECT_THAT(host().forms, ElementsAre(Descriptor("2", {"de-de", "en-us", "DE-DE"})));
}

TEST_F(LanguageTest, SecondPassPreselectsTheFallback) {
  SetOption("PromptForLanguage", "1");
  host().form_replies = {"lngname=0\n"};
  EXPECT_EQ(SettleLanguage("/it-it/download/", PageOffering({"de-de", "en-us"}), 1), "de-de");
  EXPECT_THAT(host().forms, ElementsAre(Descriptor("1", {"de-de", "en-us"})));
  EXPECT_EQ(ListingPasses(), 2u);
  size_t cyrillic_lines = 0;
  for (const std::string& line : host().log) cyrillic_lines += line == kWantedNotOfferedLine;
  EXPECT_EQ(cyrillic_lines, 1u);
}

TEST_F(LanguageTest, NeitherWantedNorFallbackOfferedStillAsksOnce) {
  SetOption("PromptForLanguage", "1");
  host().form_replies = {"lngname=1\n"};
  EXPECT_EQ(SettleLanguage("/it-it/download/", PageOffering({"de-de", "fr-fr"})), "fr-fr");
  EXPECT_THAT(host().forms, ElementsAre(Descriptor("-1", {"de-de", "fr-fr"})));
  EXPECT_EQ(ListingPasses(), 2u);
}

TEST_F(LanguageTest, WantedNotOfferedWithoutPromptListsOnce) {
  EXPECT_EQ(SettleLanguage("/it-it/download/", PageOffering({"de-de", "en-us"}), 1), "en-us");
  EXPECT_EQ(ListingPasses(), 1u);
  EXPECT_THAT(host().log, Contains(kWantedNotOfferedLine));
}

TEST_F(LanguageTest, TwoHundredLanguagesDoNotWrap) {
  std::vector<std::string> codes;
  for (int i = 0; i < 200; ++i) codes.push_back("x" + std::to_string(i));
  codes[180] = "de-de";
  SetOption("PromptForLanguage", "1");
  host().form_replies = {"lngname=190\n"};
  EXPECT_EQ(SettleLanguage("/de-de/download/", PageOffering(codes)), "x190");
  EXPECT_THAT(host().forms, ElementsAre(Descriptor("180", codes)));
}

TEST_F(LanguageTest, ListLibraryIsReleasedWithTheRequest) {
  SettleLanguage("/en-us/download/", FixturePage("details_languages.html"));
  EXPECT_THAT(TraceNames(), ElementsAre("orveladdon load", "Init", "ExtractString", "tarnwell load",
                                        "ProcessFolders", "Item", "Item", "Item", "tarnwell unload",
                                        "orveladdon unload"));
}

TEST_F(LanguageTest, NothingCarriesOverToTheNextRequest) {
  SetOption("PromptForLanguage", "1");
  host().form_replies = {"lngname=0\n", "lngname=0\n"};
  SettleLanguage("/de-de/download/", PageOffering({"de-de", "fr-fr"}));
  host().fetched.clear();
  EXPECT_EQ(SettleLanguage("/fr-fr/download/", PageOffering({"it-it", "fr-fr"})), "it-it");
  EXPECT_EQ(host().forms.back(), Descriptor("1", {"it-it", "fr-fr"}));
}

}  // namespace
}  // namespace hosttest
