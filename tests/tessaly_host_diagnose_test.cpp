// tessaly-host diagnose, and browsers' captures as sites, run as a user runs
// them: the program as a process on a copy of the bundled site whose pages a
// test breaks, or on an HTTP Archive the test writes in a browser's shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "resolve/site_markers.h"
#include "tessaly_host/net/fetch.h"
#include "tessaly_host/report/approximate_match.h"
#include "tests/naive_edits.h"
#include "tests/tessaly_host_runner.h"

namespace {

using hosttest::Contains;
using hosttest::kDirectLink;
using hosttest::kLink1001;
using hosttest::kLink1002;
using hosttest::kLink1003;
using hosttest::kLink1004;
using hosttest::kLink1005;
using hosttest::kLink1006;
using hosttest::kSite;
using hosttest::kUnsupportedLink;
using hosttest::Lines;
using hosttest::Outcome;
using hosttest::ReadFile;
using hosttest::WriteFile;
namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kDetails = "https://www.tessaly.com/en-us/download/details.aspx?id=";

// The tool in a folder of the test's own, on a copy of the bundled site there.
class DiagnoseTest : public hosttest::TessalyHostTest {
 protected:
  void SetUp() override {
    TessalyHostTest::SetUp();
    ResetSite();
  }

  // A fresh copy of the bundled site in site/.
  void ResetSite() {
    std::error_code ignored;
    fs::remove_all(dir_ / "site", ignored);
    fs::copy(kSite, dir_ / "site");
  }
  fs::path Manifest() const { return dir_ / "site" / "manifest.txt"; }

  // diagnose --json of one link on `site`: its object.
  Json DiagnoseJson(const std::string& link, int* status, const fs::path& site) {
    const Outcome outcome = Run({"diagnose", "--json", "--site", site.string(), link});
    *status = outcome.status;
    const std::vector<std::string> lines = Lines(outcome.out);
    EXPECT_EQ(lines.size(), 1u) << outcome.out << outcome.err;
    if (lines.size() != 1) return Json::object();
    return Json::parse(lines[0], nullptr, false);
  }
};

// The diagnosis of `marker` on the `index`-th page of `object`; null when
// there is none.
const Json* MarkerOf(const Json& object, size_t index, const std::string& marker) {
  if (!object.contains("pages") || object["pages"].size() <= index) return nullptr;
  for (const Json& entry : object["pages"][index]["markers"]) {
    if (entry["name"] == marker) return &entry;
  }
  return nullptr;
}

// The page's line `number` (from 1), without its line break.
std::string LineOf(const std::string& page, size_t number) {
  const std::vector<std::string> lines = Lines(page);
  return number >= 1 && number <= lines.size() ? lines[number - 1] : std::string();
}

// What of a marker's text a window is matched with: the text before a
// place-holder, by its first bytes.
std::string Fixed(const std::string& text) {
  const size_t place =
      std::min(text.find(resolve::kLinkPlaceHolder), text.find(resolve::kSizePlaceHolder));
  return text.substr(0, std::min(place, hostcli::kMostMatchedPatternBytes));
}

// ---- each marker broken in turn ----

// Where the broken marker's diagnosis points.
enum class Points {
  kNearMiss,  // missing: the near-miss at the line
  kNowhere,   // missing, and nothing like it on the page
  kComment,   // found, first inside a comment that begins at the line
  kAlsoAt,    // found, and found again at the line
  kAbsent,    // not there, as a working page has it; a near-miss at the line if not 0
};

TEST_F(DiagnoseTest, EachBrokenMarkerIsNamedWithItsNearMissLine) {
  using resolve::kFileAddressStart;
  const struct {
    std::string marker;
    size_t page;  // 0 for the details page, 1 for the first confirmation page
    std::string link;
    std::string file;
    std::string what;  // removed, renamed, attribute, comment, doubled
    std::string find;  // every occurrence replaced
    std::string replace;
    Points points;
    size_t line;
    bool stops;  // the stop line names the marker; else a warning does, if `warns`
    bool warns;
    size_t edits = 0;  // a near-miss's: 0 for the longest beginning the page holds, else a window's
  } cases[] = {
      // The not-found text: its presence ends the request.
      {"not-found", 0, kLink1004, "not-found.html", "removed", resolve::kNotFoundMarker, "",
       Points::kAbsent, 0, false, false},
      {"not-found", 0, kLink1004, "not-found.html", "renamed", "cannot be found",
       "can no longer be found", Points::kAbsent, 10, false, true},
      {"not-found", 0, kLink1004, "not-found.html", "comment",
       "<h1>We are sorry, the page you requested cannot be found.</h1>",
       "<!-- <h1>We are sorry, the page you requested cannot be found.</h1> -->", Points::kComment,
       10, true, true},
      {"not-found", 0, kLink1004, "not-found.html", "doubled",
       "    <h1>We are sorry, the page you requested cannot be found.</h1>\n",
       "    <h1>We are sorry, the page you requested cannot be found.</h1>\n"
       "    <h1>We are sorry, the page you requested cannot be found.</h1>\n",
       Points::kAlsoAt, 11, true, false},
      {"not-found", 1, kLink1005, "not-found.html", "renamed", "cannot be found",
       "can no longer be found", Points::kAbsent, 10, false, true},
      {"not-found", 1, kLink1005, "not-found.html", "comment",
       "<h1>We are sorry, the page you requested cannot be found.</h1>",
       "<!-- <h1>We are sorry, the page you requested cannot be found.</h1> -->", Points::kComment,
       10, false, true},

      // The Additional Information: missing, the request goes on with a warning.
      {"info-start", 0, kLink1001, "details-1001.html", "removed", resolve::kInfoStartMarker, "",
       Points::kNearMiss, 28, false, true},
      {"info-start", 0, kLink1001, "details-1001.html", "renamed", "\"htmldetails\"",
       "\"html-details\"", Points::kNearMiss, 21, false, true, 1},
      {"info-start", 0, kLink1001, "details-1001.html", "attribute",
       "bi:cmpnm=\"Additional Information\"", "bi:cmpnm=\"Additional Info\"", Points::kNearMiss, 21,
       false, true, 7},
      {"info-start", 0, kLink1001, "details-1001.html", "comment", resolve::kInfoStartMarker,
       std::string("<!-- ") + resolve::kInfoStartMarker + " -->", Points::kComment, 21, false,
       true},
      {"info-start", 0, kLink1001, "details-1001.html", "doubled",
       std::string("  ") + resolve::kInfoStartMarker + "\n",
       std::string("  ") + resolve::kInfoStartMarker + "\n  " + resolve::kInfoStartMarker + "\n",
       Points::kAlsoAt, 22, false, false},
      {"info-end", 0, kLink1001, "details-1001.html", "removed", resolve::kInfoEndMarker, "",
       Points::kNowhere, 0, false, true},
      {"info-end", 0, kLink1001, "details-1001.html", "renamed", resolve::kInfoEndMarker, "</uL>",
       Points::kNearMiss, 26, false, true, 1},
      {"info-end", 0, kLink1001, "details-1001.html", "comment", "</ul>\n  <h2>System",
       "<!-- </ul> -->\n  <h2>System", Points::kComment, 26, false, true},

      // The selection, removed before the languages are listed.
      {"selected", 0, kLink1001, "details-1001.html", "removed", resolve::kSelectedAttribute, "",
       Points::kAbsent, 0, false, false},
      {"selected", 0, kLink1001, "details-1001.html", "comment", resolve::kSelectedAttribute,
       std::string("<!--") + resolve::kSelectedAttribute + " -->", Points::kComment, 14, false,
       true},
      {"selected", 0, kLink1001, "details-1001.html", "doubled",
       "      <option value=\"en-us\" selected=\"selected\">English</option>\n",
       "      <option value=\"en-us\" selected=\"selected\">English</option>\n"
       "      <option value=\"en-us\" selected=\"selected\">English</option>\n",
       Points::kAlsoAt, 15, false, false},

      // The languages: English only, or a list of options.
      {"english-only", 0, kLink1003, "details-1003.html", "removed", resolve::kEnglishOnlyMarker,
       "", Points::kNearMiss, 10, true, false},
      {"english-only", 0, kLink1003, "details-1003.html", "renamed", ">English<", ">Anglais<",
       Points::kNearMiss, 12, true, false, 3},
      {"english-only", 0, kLink1003, "details-1003.html", "attribute", "class=\"language\"",
       "class=\"language-name\"", Points::kNearMiss, 12, true, false, 5},
      {"english-only", 0, kLink1003, "details-1003.html", "comment", resolve::kEnglishOnlyMarker,
       std::string("<!-- ") + resolve::kEnglishOnlyMarker + " -->", Points::kComment, 12, false,
       true},
      {"english-only", 0, kLink1003, "details-1003.html", "doubled",
       "    <div class=\"language\">English</div>\n",
       "    <div class=\"language\">English</div>\n    <div class=\"language\">English</div>\n",
       Points::kAlsoAt, 13, false, false},
      {"language-item", 0, kLink1001, "details-1001.html", "removed", resolve::kLanguageItemMarker,
       "<", Points::kNowhere, 0, true, false},
      {"language-item", 0, kLink1001, "details-1001.html", "renamed",
       "<option value=", "<option valeur=", Points::kNearMiss, 14, true, false, 2},
      {"language-item", 0, kLink1001, "details-1001.html", "attribute",
       "<option value=", "<option data-value=", Points::kNearMiss, 14, true, false, 5},
      {"language-item", 0, kLink1001, "details-1001.html", "comment",
       "<option value=\"en-us\" selected=\"selected\">English</option>",
       "<!-- <option value=\"en-us\" selected=\"selected\">English</option> -->", Points::kComment,
       14, false, true},
      {"language-item", 0, kLink1001, "details-1001.html", "doubled",
       "      <option value=\"de-de\">Deutsch</option>\n",
       "      <option value=\"de-de\">Deutsch</option>\n"
       "      <option value=\"de-de\">Deutsch</option>\n",
       Points::kAlsoAt, 16, false, false},
      // The option's code no longer closed on its line: the list library may
      // still find it, and the request goes on, with a warning.
      {"language-link", 0, kLink1001, "details-1001.html", "renamed", "<option value=\"",
       "<option value=\"\n", Points::kNearMiss, 14, false, true},

      // The file entries: counted.
      {"file-entry", 1, kLink1001, "confirmation-1001-en-us.html", "removed",
       resolve::kFileEntryMarker, "", Points::kNearMiss, 11, true, false},
      {"file-entry", 1, kLink1001, "confirmation-1001-en-us.html", "renamed", "file-name-view1",
       "file-name-view2", Points::kNearMiss, 13, true, false},
      // An edit inside the marker: the window of the page nearest it.
      {"file-entry", 1, kLink1001, "confirmation-1001-en-us.html", "letter dropped",
       "file-name-view1", "file-nme-view1", Points::kNearMiss, 13, true, false, 1},
      {"file-entry", 1, kLink1001, "confirmation-1001-en-us.html", "letter doubled",
       "file-name-view1", "file-namme-view1", Points::kNearMiss, 13, true, false, 1},
      {"file-entry", 1, kLink1001, "confirmation-1001-en-us.html", "letters swapped",
       "file-name-view1", "file-anme-view1", Points::kNearMiss, 13, true, false, 2},
      {"file-entry", 1, kLink1001, "confirmation-1001-en-us.html", "comment",
       "<span class=\"file-name-view1\">setup file.exe</span>",
       "<!-- <span class=\"file-name-view1\">setup file.exe</span> -->", Points::kComment, 13,
       false, true},
      // Two entries make a list, which the single file's page cannot give.
      {"file-entry", 1, kLink1001, "confirmation-1001-en-us.html", "doubled",
       "      <td class=\"file-name\"><span class=\"file-name-view1\">setup file.exe</span></td>\n",
       "      <td class=\"file-name\"><span class=\"file-name-view1\">setup file.exe</span></td>\n"
       "      <td class=\"file-name\"><span class=\"file-name-view1\">setup file.exe</span></td>\n",
       Points::kAlsoAt, 14, false, false},

      // The single file's address.
      {"address-start", 1, kLink1001, "confirmation-1001-en-us.html", "removed", kFileAddressStart,
       "", Points::kNowhere, 0, true, false},
      {"address-start", 1, kLink1001, "confirmation-1001-en-us.html", "renamed",
       "{url:", "{uri:", Points::kNearMiss, 18, true, false, 1},
      {"address-start", 1, kLink1001, "confirmation-1001-en-us.html", "name changed",
       ":{url:", ":{href:", Points::kNearMiss, 18, true, false, 3},
      // The rest of the page inside a comment that is never closed.
      {"address-start", 1, kLink1001, "confirmation-1001-en-us.html", "comment",
       "window.__downloadDetails", "<!-- window.__downloadDetails", Points::kComment, 18, false,
       true},
      {"address-start", 1, kLink1001, "confirmation-1001-en-us.html", "doubled",
       "    window.__downloadDetails",
       "    window.__first = {\"f\":{url:\"\"}};\n    window.__downloadDetails", Points::kAlsoAt,
       19, false, false},
      {"address-end", 1, kLink1001, "confirmation-1001-en-us.html", "removed",
       "setup file.exe\",name:\"setup file.exe\",size:\"48.6 MB\"}};", "setup file.exe}};",
       Points::kNowhere, 0, true, false},

      // The file list of several files.
      // The nearest is the header's cell of that class, a letter away.
      {"file-item", 1, kLink1002, "confirmation-1002.html", "removed", resolve::kFileItemMarker,
       "<td", Points::kNearMiss, 10, true, false, 1},
      {"file-item", 1, kLink1002, "confirmation-1002.html", "renamed", "<td class=\"file-name\"",
       "<td class=\"file-names\"", Points::kNearMiss, 12, true, false},
      {"file-item", 1, kLink1002, "confirmation-1002.html", "attribute", "<td class=\"file-name\"",
       "<td class=\"file-name wide\"", Points::kNearMiss, 12, true, false},
      {"file-item", 1, kLink1002, "confirmation-1002.html", "comment",
       "<td class=\"file-name\"><span class=\"file-name-view1\">devtools-x86.msi</span></td>",
       "<!-- <td class=\"file-name\"><span class=\"file-name-view1\">devtools-x86.msi</span></td> "
       "-->",
       Points::kComment, 12, false, true},
      {"file-item", 1, kLink1002, "confirmation-1002.html", "doubled",
       "      <td class=\"file-name\"><span "
       "class=\"file-name-view1\">devtools-x64.msi</span></td>\n",
       "      <td class=\"file-name\">x64</td>\n"
       "      <td class=\"file-name\"><span "
       "class=\"file-name-view1\">devtools-x64.msi</span></td>\n",
       Points::kAlsoAt, 17, false, true},
      {"file-link", 1, kLink1002, "confirmation-1002.html", "removed", "<td class=\"file-link\">",
       "<td>", Points::kNearMiss, 10, true, false},
      {"file-link", 1, kLink1002, "confirmation-1002.html", "renamed", "file-link\"",
       "file-links\"", Points::kNearMiss, 13, true, false, 1},
      {"file-link", 1, kLink1002, "confirmation-1002.html", "attribute", "file-link\"><a href=",
       "file-link\"><a class=\"dl\" href=", Points::kNearMiss, 13, true, false, 5},
      {"file-link", 1, kLink1002, "confirmation-1002.html", "comment",
       "<td class=\"file-link\"><a href=\"https://download.tessaly.com/download/2/4/C/24C1002A/"
       "devtools-x86.msi\" class=\"download-link\">Download</a></td>",
       "<!-- <td class=\"file-link\"><a "
       "href=\"https://download.tessaly.com/download/2/4/C/24C1002A/"
       "devtools-x86.msi\" class=\"download-link\">Download</a></td> -->",
       Points::kComment, 13, false, true},
      {"file-link", 1, kLink1002, "confirmation-1002.html", "doubled",
       "      <td class=\"file-size\">12.3 MB</td>\n",
       "      <td class=\"file-link\"><a "
       "href=\"https://mirror.example/devtools-x86.msi\">M</a></td>\n"
       "      <td class=\"file-size\">12.3 MB</td>\n",
       Points::kAlsoAt, 14, false, true},
      {"file-size", 1, kLink1002, "confirmation-1002.html", "renamed", "<td class=\"file-size\">",
       "<td class=\"file-sizes\">", Points::kNearMiss, 14, false, true, 1},
      {"file-size", 1, kLink1002, "confirmation-1002.html", "attribute", "<td class=\"file-size\">",
       "<td class=\"file-size\" title=\"MB\">", Points::kNearMiss, 14, false, true},
      {"file-size", 1, kLink1002, "confirmation-1002.html", "comment",
       "<td class=\"file-size\">12.3 MB</td>", "<!-- <td class=\"file-size\">12.3 MB</td> -->",
       Points::kComment, 14, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker + " " + c.what + " in " + c.file);
    ResetSite();
    const fs::path file = dir_ / "site" / c.file;
    std::string page = ReadFile(file);
    ASSERT_TRUE(Contains(page, c.find));
    for (size_t at = page.find(c.find); at != std::string::npos;
         at = page.find(c.find, at + c.replace.size())) {
      page.replace(at, c.find.size(), c.replace);
    }
    WriteFile(file, page);

    int status = -1;
    const Json object = DiagnoseJson(c.link, &status, Manifest());
    EXPECT_EQ(status, object.value("resolved", false) ? 0 : 1);
    const Json* finding = MarkerOf(object, c.page, c.marker);
    ASSERT_NE(finding, nullptr) << object.dump();
    const Json& f = *finding;
    const std::string state = f["state"];
    switch (c.points) {
      case Points::kNearMiss:
      case Points::kNowhere: {
        EXPECT_EQ(state, "missing") << f.dump();
        EXPECT_EQ(f["count"], 0);
        if (c.points == Points::kNowhere) {
          EXPECT_TRUE(f["near_miss"].is_null()) << f.dump();
          break;
        }
        ASSERT_FALSE(f["near_miss"].is_null()) << f.dump();
        EXPECT_EQ(f["near_miss"]["line"], c.line) << f.dump();
        // The near-miss is what the page holds there, and what the marker has instead.
        const std::string held = f["near_miss"]["held"];
        const std::string line = LineOf(page, f["near_miss"]["line"]);
        const size_t column = f["near_miss"]["column"];
        EXPECT_EQ(line.substr(column - 1, held.size()), held) << line;
        EXPECT_EQ(held + f["near_miss"]["marker_rest"].get<std::string>(), f["text"]);
        EXPECT_EQ(f["near_miss"]["edits"], c.edits) << f.dump();
        if (c.edits == 0) {
          EXPECT_TRUE(f["near_miss"]["window"].is_null()) << f.dump();
          break;
        }
        // A window: the page's bytes there, and that many edits from the marker.
        const std::string window = f["near_miss"]["window"];
        EXPECT_EQ(line.substr(column - 1, window.size()), window) << line;
        EXPECT_EQ(naive::EditDistance(window, Fixed(f["text"])), c.edits) << window;
        break;
      }
      case Points::kComment:
        EXPECT_EQ(state, "found") << f.dump();
        EXPECT_EQ(f["in_comment"]["line"], c.line) << f.dump();
        break;
      case Points::kAlsoAt: {
        EXPECT_GE(f["count"], 2) << f.dump();
        bool seen = false;
        for (const Json& place : f["also_at"]) seen = seen || place["line"] == c.line;
        EXPECT_TRUE(seen) << f.dump();
        break;
      }
      case Points::kAbsent:
        EXPECT_EQ(state, "absent") << f.dump();
        if (c.line != 0) {
          ASSERT_FALSE(f["near_miss"].is_null()) << f.dump();
          EXPECT_EQ(f["near_miss"]["line"], c.line) << f.dump();
        }
        break;
    }
    const std::string stop = object.value("stop", "");
    const std::string named = c.marker + " marker";
    EXPECT_EQ(Contains(stop, c.marker), c.stops) << stop;
    if (c.stops && (c.points == Points::kNearMiss)) {
      EXPECT_TRUE(Contains(stop, "closest: line " + std::to_string(c.line) + " `")) << stop;
    }
    bool warned = false;
    for (const Json& warning : object["warnings"]) {
      warned = warned || Contains(warning.get<std::string>(), c.marker);
    }
    EXPECT_EQ(warned, c.warns) << object["warnings"].dump();
  }
}

// ---- the bundled site as it is ----

// Each marker's state on each page, in the order of kSiteMarkers' entries for
// that page: F found, A absent, M missing, N not looked for.
std::string States(const Json& page) {
  std::string states;
  for (const Json& marker : page["markers"]) {
    const std::string state = marker["state"];
    states += state == "found" ? 'F' : state == "absent" ? 'A' : state == "missing" ? 'M' : 'N';
  }
  return states;
}

TEST_F(DiagnoseTest, TheBundledPagesHaveEveryMarkerTheRequestLooksFor) {
  // details: not-found info-start info-end selected english-only language-item language-link
  // confirmation: not-found file-entry address-start address-end file-item file-link file-size
  const struct {
    std::string link;
    std::vector<std::string> pages;
    int status;
    std::string stop;
  } cases[] = {
      {kLink1001, {"AFFFAFF", "AFFFNNN"}, 0, "resolved: 1 file link"},
      {kLink1002, {"AFFFAFF", "AFNNFFF"}, 0, "resolved: 3 file links"},
      // No Additional Information on this page: said, and the request goes on.
      {kLink1003, {"AMNAFNN", "AFFFNNN"}, 0, "resolved: 1 file link"},
      // The de-de page is missing; the en-US one is read.
      {kLink1005, {"AFFFAFF", "FNNNNNN", "AFFFNNN"}, 0, "resolved: 1 file link"},
      {kLink1004,
       {"FNNNNNN"},
       1,
       "details page: the site's not-found text `the page you requested cannot be found` at line "
       "10: the page does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    int status = -1;
    const Json object = DiagnoseJson(c.link, &status, Manifest());
    EXPECT_EQ(status, c.status);
    ASSERT_EQ(object["pages"].size(), c.pages.size()) << object.dump();
    for (size_t i = 0; i < c.pages.size(); ++i) EXPECT_EQ(States(object["pages"][i]), c.pages[i]);
    EXPECT_EQ(object["stop"], c.stop);
    EXPECT_EQ(object["resolved"], c.status == 0);
  }

  // The text form: each page with a line for each marker, the result lines,
  // and the stop line last.
  const Outcome text = Run({"diagnose", "--site", Manifest().string(), kLink1001});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "");
  // Whole, as a maintainer reads it: every marker once on its page, counts
  // where they matter, the cuts, and what was not looked for and why.
  EXPECT_EQ(
      text.out,
      "link 1: " + kLink1001 + "\n" + "details page: " + kLink1001 +
          " (1203 bytes)\n"
          "  not-found      absent         the page exists\n"
          "  info-start     found          line 21, column 3\n"
          "  info-end       found          line 26, column 3; cut: `<li>Version: 4.2.1187</li> "
          "<li>Date published: 3/14/2023</li...`\n"
          "  selected       found          line 14, column 28; removed\n"
          "  english-only   absent         the page lists its languages\n"
          "  language-item  found          line 14, column 7, 3 times, also at 15:7, 16:7; 3 "
          "language options\n"
          "  language-link  found          line 14, column 7, 3 times, also at 15:7, 16:7\n"
          "confirmation page: https://www.tessaly.com/en-us/download/confirmation.aspx?id=1001 "
          "(854 bytes)\n"
          "  not-found      absent         the page exists\n"
          "  file-entry     found          line 13, column 42, 1 time; one file\n"
          "  address-start  found          line 18, column 47\n"
          "  address-end    found          line 18, column 125; cut: "
          "`https://download.tessaly.com/download/7/3/A/73A1001E-ENU/set...`\n"
          "  file-item      not-looked-for one file: no list (on the page at line 13, column 7)\n"
          "  file-link      not-looked-for one file: no list\n"
          "  file-size      not-looked-for one file: no list (on the page at line 14, column 7)\n"
          "result: https://download.tessaly.com/download/7/3/A/73A1001E-ENU/setup%20file.exe|0\n" +
          kLink1001 + ": resolved: 1 file link\n");
}

TEST_F(DiagnoseTest, AMissingMarkerIsShownWithItsNearMissAndTheStopLineSaysWhere) {
  const fs::path file = dir_ / "site" / "confirmation-1001-en-us.html";
  std::string page = ReadFile(file);
  page.replace(page.find("file-name-view1"), 15, "file-name-view2");
  WriteFile(file, page);
  const Outcome outcome = Run({"diagnose", "--site", Manifest().string(), kLink1001});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(Contains(outcome.out,
                       "\n  file-entry     missing        no file; closest: line 13, column 42 "
                       "`file-name-view` then `2\">setup file.exe</span></td>` where the marker "
                       "has `1`\n"))
      << outcome.out;
  EXPECT_EQ(Lines(outcome.out).back(),
            kLink1001 +
                ": confirmation page: no file-entry marker `file-name-view1`; closest: line 13 "
                "`file-name-view2\">setup file.exe</span></td>`");

  // An edit inside the marker: the page's window nearest it, with its edits.
  ResetSite();
  page = ReadFile(file);
  page.replace(page.find(":{url:\""), 7, ":{href:\"");
  WriteFile(file, page);
  const Outcome edited = Run({"diagnose", "--site", Manifest().string(), kLink1001});
  EXPECT_EQ(edited.status, 1);
  EXPECT_TRUE(Contains(edited.out,
                       "\n  address-start  missing        no address for the file; closest: line "
                       "18, column 47 `:{href:\"` (3 edits)\n"))
      << edited.out;
  EXPECT_EQ(Lines(edited.out).back(),
            kLink1001 +
                ": confirmation page: one file entry, but no address-start marker `:{url:\"`; "
                "closest: line 18 `:{href:\"` (3 edits)");
  int status = -1;
  const Json object = DiagnoseJson(kLink1001, &status, Manifest());
  EXPECT_EQ(status, 1);
  const Json* address = MarkerOf(object, 1, "address-start");
  ASSERT_NE(address, nullptr) << object.dump();
  EXPECT_EQ((*address)["near_miss"], Json::parse(R"({"line": 18, "column": 47, "held": ":{",
      "page_next": "href:\"https://download.tessaly.com/download/7/3/A/73A1001E-E...",
      "marker_rest": "url:\"", "edits": 3, "window": ":{href:\""})"))
      << address->dump();
}

TEST_F(DiagnoseTest, EndingsBeforeAnyPageAndSeveralLinksExitAsResolveDoes) {
  const struct {
    std::string link;
    int status;
    std::string stop;
  } cases[] = {
      {kDirectLink, 0, "a direct link: handed back as it is, nothing fetched"},
      {kUnsupportedLink, 1,
       "not a details-page link: refused with the box \"This link is not supported by plugin!\""},
      {kLink1006, 1, "details page: the page was empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    int status = -1;
    const Json object = DiagnoseJson(c.link, &status, Manifest());
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(object["stop"], c.stop);
    // No page fetched is an empty list of pages, not a missing one.
    if (c.link != kLink1006) {
      EXPECT_EQ(object["pages"], Json::array()) << object.dump();
    }
  }

  // The confirmation page missing in the link's language and in the
  // fallback's too: the request stops at the second, which says so.
  std::string manifest = ReadFile(Manifest());
  const std::string fallback =
      "url https://www.tessaly.com/en-US/download/confirmation.aspx?id=1005\npage ";
  ASSERT_NE(manifest.find(fallback + "confirmation-1005.html"), std::string::npos);
  manifest.replace(manifest.find(fallback + "confirmation-1005.html"),
                   fallback.size() + std::string("confirmation-1005.html").size(),
                   fallback + "not-found.html");
  WriteFile(Manifest(), manifest);
  int status = -1;
  const Json twice_missing = DiagnoseJson(kLink1005, &status, Manifest());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(twice_missing["stop"],
            "confirmation page: the site's not-found text `the page you requested cannot be "
            "found` at line 10: the download is missing in en-US too");
  ResetSite();

  // One object, or one diagnosis, per link; 1 when any gave no file.
  const Outcome json =
      Run({"diagnose", "--json", "--site", Manifest().string(), kLink1004, kLink1001});
  EXPECT_EQ(json.status, 1);
  const std::vector<std::string> objects = Lines(json.out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(Json::parse(objects[0])["position"], 1);
  EXPECT_EQ(Json::parse(objects[1])["link"], kLink1001);
  const Outcome text = Run({"diagnose", "--site", Manifest().string(), kLink1001, kLink1003});
  EXPECT_EQ(text.status, 0);
  EXPECT_TRUE(Contains(text.out,
                       "\n" + kLink1001 + ": resolved: 1 file link\nlink 2: " + kLink1003 + "\n"));

  // resolve points to diagnose when the pages gave no file, and only then.
  const Outcome missing = Run({"resolve", "--site", Manifest().string(), kLink1004});
  EXPECT_EQ(Lines(missing.err).size(), 1u) << missing.err;
  EXPECT_TRUE(Contains(missing.err, "run 'tessaly-host diagnose' with the same options and link"))
      << missing.err;
  const Outcome refused =
      Run({"resolve", "--yes", "--site", Manifest().string(), kUnsupportedLink});
  EXPECT_FALSE(Contains(refused.err, "diagnose")) << refused.err;
  const std::string elsewhere = "https://www.tessaly.com/en-us/download/details.aspx?id=9999";
  const Outcome absent = Run({"resolve", "--site", Manifest().string(), elsewhere});
  EXPECT_TRUE(Contains(absent.err, hosttest::NoteFor(elsewhere))) << absent.err;
  EXPECT_TRUE(Contains(absent.err, "(no page: not in the site)")) << absent.err;
  EXPECT_FALSE(Contains(absent.err, "diagnose")) << absent.err;
}

// ---- a browser's capture as the site ----

// Values a capture holds that no output may show.
const char* const kSecrets[] = {"c00k1e-from-the-server", "c00k1e-twin", "c00k1e-sent-back",
                                "4uth0r1zat10n"};

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// One entry as a browser of HTTP/2 saves it: header names in lower case and
// sorted, "HTTP/2.0" with an empty statusText, cookies in the headers and in
// the cookies arrays, two of one name.
Json CaptureEntry(const std::string& url, int status) {
  Json request = {{"method", "GET"},
                  {"url", url},
                  {"httpVersion", "HTTP/2.0"},
                  {"headers",
                   {{{"name", ":authority"}, {"value", "www.tessaly.com"}},
                    {{"name", "authorization"}, {"value", "Bearer 4uth0r1zat10n"}},
                    {{"name", "cookie"}, {"value", "tsl_session=c00k1e-sent-back"}}}},
                  {"cookies", {{{"name", "tsl_session"}, {"value", "c00k1e-sent-back"}}}},
                  {"headersSize", -1},
                  {"bodySize", 0}};
  Json response = {{"status", status},
                   {"statusText", ""},
                   {"httpVersion", "HTTP/2.0"},
                   {"headers", Json::array()},
                   {"cookies",
                    {{{"name", "tsl_session"}, {"value", "c00k1e-from-the-server"}},
                     {{"name", "tsl_session"}, {"value", "c00k1e-twin"}}}},
                   {"content", {{"size", -1}, {"mimeType", "x-unknown"}}},
                   {"redirectURL", ""},
                   {"headersSize", -1},
                   {"bodySize", -1}};
  return {{"_resourceType", "document"},
          {"request", request},
          {"response", response},
          {"startedDateTime", "2026-01-01T00:00:00.000Z"},
          {"time", 12.5}};
}

void AddHeader(Json* entry, const std::string& name, const std::string& value) {
  (*entry)["response"]["headers"].push_back({{"name", name}, {"value", value}});
}

// The body as a browser stores it: already decoded, the content-encoding
// header kept; text as text, or base64.
void SetBody(Json* entry, const std::string& body, bool base64) {
  AddHeader(entry, "content-encoding", "gzip");
  AddHeader(entry, "content-type", "text/html; charset=utf-8");
  AddHeader(entry, "set-cookie", "tsl_session=c00k1e-from-the-server; path=/; secure; HttpOnly");
  AddHeader(entry, "set-cookie", "tsl_session=c00k1e-twin; path=/download");
  Json content = {{"size", body.size()}, {"mimeType", "text/html"}, {"compression", 100}};
  content["text"] = base64 ? Base64(body) : body;
  if (base64) content["encoding"] = "base64";
  (*entry)["response"]["content"] = content;
}

// The bundled site as a browser's capture of it: each page of the manifest
// as an entry; a page whose final location is another address as a redirect
// entry and the entry it leads to; beside them a stylesheet, an aborted
// request, and one aborted before the page's own entry.
std::string CaptureOfBundledSite() {
  Json entries = Json::array();
  entries.push_back(CaptureEntry(kLink1001, 0));  // aborted, then fetched again
  std::istringstream manifest(ReadFile(kSite / "manifest.txt"));
  std::string line;
  struct Block {
    std::string url, page, location;
  };
  std::vector<Block> blocks;
  while (std::getline(manifest, line)) {
    if (line.rfind("url ", 0) == 0) blocks.push_back({line.substr(4), "", ""});
    if (line.rfind("page ", 0) == 0) blocks.back().page = line.substr(5);
    if (line.rfind("location ", 0) == 0) blocks.back().location = line.substr(9);
  }
  bool base64 = false;
  for (const Block& block : blocks) {
    std::string url = block.url;
    if (!block.location.empty()) {
      Json redirect = CaptureEntry(url, 301);
      AddHeader(&redirect, "location", block.location);
      redirect["response"]["redirectURL"] = block.location;
      entries.push_back(redirect);
      url = block.location;
    }
    Json entry = CaptureEntry(url, 200);
    if (!block.page.empty()) {
      SetBody(&entry, ReadFile(kSite / block.page), base64);
      base64 = !base64;
    } else {
      entry["response"]["content"] = {{"size", 0}, {"mimeType", "text/html"}};
    }
    entries.push_back(entry);
  }
  Json sheet = CaptureEntry("https://www.tessaly.com/assets/download.css", 200);
  sheet["_resourceType"] = "stylesheet";
  sheet["response"]["content"] = {{"size", 9}, {"mimeType", "text/css"}, {"text", "h1{x:y}\n"}};
  entries.push_back(sheet);
  Json aborted = CaptureEntry("https://www.tessaly.com/assets/track.js", 0);
  aborted["response"]["_error"] = "net::ERR_ABORTED";
  entries.push_back(aborted);
  const Json capture = {{"log",
                         {{"version", "1.2"},
                          {"creator", {{"name", "WebInspector"}, {"version", "537.36"}}},
                          {"pages", Json::array()},
                          {"entries", entries}}}};
  return capture.dump(2);
}

TEST_F(DiagnoseTest, ACaptureOfTheBundledSiteResolvesAsTheSiteDoes) {
  const fs::path capture = dir_ / "tessaly.har";
  WriteFile(capture, CaptureOfBundledSite());
  for (const std::string& link : {kLink1001, kLink1002, kLink1003, kLink1004, kLink1005, kLink1006,
                                  kDirectLink, kUnsupportedLink}) {
    SCOPED_TRACE(link);
    // -v: the registration, the log, and each fetch with its size and final address.
    const Outcome from_site = Run({"resolve", "-v", "--yes", "--site", Manifest().string(), link});
    const Outcome from_capture = Run({"resolve", "-v", "--yes", "--site", capture.string(), link});
    EXPECT_EQ(from_capture.status, from_site.status);
    EXPECT_EQ(from_capture.out, from_site.out);
    EXPECT_EQ(from_capture.err, from_site.err);
  }
  int status = -1;
  const Json diagnosis = DiagnoseJson(kLink1005, &status, capture);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(diagnosis["stop"], "resolved: 1 file link");
}

TEST_F(DiagnoseTest, NoCookieOrAuthorizationOfACaptureIsShownOrWritten) {
  const fs::path capture = dir_ / "tessaly.har";
  WriteFile(capture, CaptureOfBundledSite());
  const std::vector<std::vector<std::string>> runs = {
      {"resolve", "--debug", "-v", "--json", "--record", "recorded", "--work-dir", "work", "--site",
       capture.string(), kLink1001, kLink1002, kLink1005},
      {"diagnose", "--debug", "-v", "--work-dir", "work2", "--record", "recorded2", "--site",
       capture.string(), kLink1001},
      {"diagnose", "--json", "--site", capture.string(), kLink1002},
  };
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    for (const char* secret : kSecrets) {
      EXPECT_FALSE(Contains(outcome.out, secret)) << secret;
      EXPECT_FALSE(Contains(outcome.err, secret)) << secret;
    }
  }
  // The debug log had the headers, redacted.
  const Outcome debug = Run({"resolve", "--debug", "-v", "--site", capture.string(), kLink1003});
  EXPECT_TRUE(Contains(debug.err, "set-cookie: <redacted>")) << debug.err;
  size_t files = 0;
  for (const fs::path& folder :
       {dir_ / "recorded", dir_ / "recorded2", dir_ / "work", dir_ / "work2"}) {
    for (const auto& file : fs::recursive_directory_iterator(folder)) {
      if (!file.is_regular_file()) continue;
      ++files;
      const std::string content = ReadFile(file.path());
      for (const char* secret : kSecrets) EXPECT_FALSE(Contains(content, secret)) << file.path();
    }
  }
  EXPECT_GT(files, 3u);
  // The recording replays as the capture did.
  const Outcome replay =
      Run({"resolve", "--site", (dir_ / "recorded" / "manifest.txt").string(), kLink1002});
  const Outcome original = Run({"resolve", "--site", capture.string(), kLink1002});
  EXPECT_EQ(replay.status, 0);
  EXPECT_EQ(replay.out, original.out);
}

// A capture's shapes, each seen through a recording of what the host served.
TEST_F(DiagnoseTest, ACaptureServesDecodedBodiesFinalAddressesAndTheFirstAnswer) {
  const std::string link = kDetails + "7001";
  Json aborted = CaptureEntry(link, 0);
  Json redirect = CaptureEntry(link, 302);
  redirect["response"]["redirectURL"] = "/en-us/download/details.aspx?id=7001&moved=1";
  // Bytes that are not UTF-8, in base64; the content-encoding header stays a header.
  Json page = CaptureEntry(link + "&moved=1", 200);
  SetBody(&page,
          "<p>Fran\xE7"
          "ais</p>\n",
          true);
  page["response"]["headers"].insert(page["response"]["headers"].begin(),
                                     Json{{"name", ":status"}, {"value", "200"}});
  Json again = CaptureEntry(link, 200);  // a later answer for the same address
  SetBody(&again, "later", false);
  const Json capture = {{"log", {{"entries", {aborted, redirect, page, again}}}}};
  WriteFile(dir_ / "shapes.har", capture.dump());

  const Outcome outcome =
      Run({"resolve", "--record", "recorded", "--site", (dir_ / "shapes.har").string(), link});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const std::string manifest = ReadFile(dir_ / "recorded" / "manifest.txt");
  EXPECT_TRUE(Contains(manifest, "\nurl " + link + "\n")) << manifest;
  EXPECT_TRUE(Contains(manifest, "\nlocation " + link + "&moved=1\n")) << manifest;
  EXPECT_TRUE(Contains(manifest,
                       "\nheader content-encoding: gzip\n"
                       "header content-type: text/html; charset=utf-8\n"
                       "header set-cookie: <redacted>\n"
                       "header set-cookie: <redacted>\n"))
      << manifest;
  EXPECT_FALSE(Contains(manifest, ":status")) << manifest;
  std::string page_text;
  for (const auto& file : fs::directory_iterator(dir_ / "recorded")) {
    if (file.path().filename() != "manifest.txt") page_text = ReadFile(file.path());
  }
  EXPECT_EQ(page_text,
            "<p>Fran\xE7"
            "ais</p>\n");
}

// A redirect is read against the address it came from as the network's are
// (RFC 3986): dot segments, a query alone, another host of the scheme.
TEST_F(DiagnoseTest, ACapturesRelativeRedirectLeadsWhereTheSitesWould) {
  const std::string link = kDetails + "7001";
  const std::string moved = "details.aspx?id=7001&moved=1";
  const struct {
    std::string redirect, final_location;
  } cases[] = {
      {"./" + moved, kDetails + "7001&moved=1"},
      {"../download/" + moved, kDetails + "7001&moved=1"},
      {"?id=7001&moved=1", kDetails + "7001&moved=1"},
      {"//tessaly.com/en-us/download/" + moved, "https://tessaly.com/en-us/download/" + moved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirect);
    Json redirect = CaptureEntry(link, 302);
    AddHeader(&redirect, "location", c.redirect);
    redirect["response"]["redirectURL"] = c.redirect;
    Json page = CaptureEntry(c.final_location, 200);
    SetBody(&page, "<p>moved</p>\n", false);
    WriteFile(dir_ / "relative.har", Json{{"log", {{"entries", {redirect, page}}}}}.dump());
    fs::remove_all(dir_ / "recorded");
    const Outcome outcome =
        Run({"resolve", "--record", "recorded", "--site", (dir_ / "relative.har").string(), link});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const std::string manifest = ReadFile(dir_ / "recorded" / "manifest.txt");
    EXPECT_TRUE(Contains(manifest, "\nurl " + link + "\n")) << manifest;
    EXPECT_TRUE(Contains(manifest, "\nlocation " + c.final_location + "\n")) << manifest;
  }
}

// A capture follows as many redirects as a fetcher does, and no more.
TEST_F(DiagnoseTest, ACapturesRedirectsAreFollowedAsFarAsAFetchersAre) {
  const std::string link = kDetails + "7001";
  for (const int redirects : {hostcli::kMaxRedirects, hostcli::kMaxRedirects + 1}) {
    SCOPED_TRACE(redirects);
    Json entries = Json::array();
    std::string from = link;
    for (int hop = 1; hop <= redirects; ++hop) {
      Json redirect = CaptureEntry(from, 302);
      from = link + "&hop=" + std::to_string(hop);
      redirect["response"]["redirectURL"] = from;
      entries.push_back(redirect);
    }
    Json page = CaptureEntry(from, 200);
    SetBody(&page, "<p>at last</p>\n", false);
    entries.push_back(page);
    WriteFile(dir_ / "chain.har", Json{{"log", {{"entries", entries}}}}.dump());
    fs::remove_all(dir_ / "recorded");
    Run({"resolve", "--record", "recorded", "--site", (dir_ / "chain.har").string(), link});
    const fs::path manifest = dir_ / "recorded" / "manifest.txt";
    const std::string recorded = fs::exists(manifest) ? ReadFile(manifest) : std::string();
    EXPECT_EQ(Contains(recorded, "\nlocation " + from + "\n"), redirects == hostcli::kMaxRedirects)
        << recorded;
  }
}

TEST_F(DiagnoseTest, ACaptureThatDoesNotReadIsNamedWithItsEntry) {
  Json bad_base64 = CaptureEntry(kLink1001, 200);
  SetBody(&bad_base64, "x", true);
  bad_base64["response"]["content"]["text"] = "no*base64";
  Json other_encoding = CaptureEntry(kLink1001, 200);
  other_encoding["response"]["content"] = {{"text", "x"}, {"encoding", "quoted-printable"}};
  Json no_url = CaptureEntry(kLink1001, 200);
  no_url["request"].erase("url");
  Json no_status = CaptureEntry(kLink1001, 200);
  no_status["response"]["status"] = "200";
  const Json fine = CaptureEntry(kLink1002, 200);
  const struct {
    std::string content;
    std::string says;
  } cases[] = {
      {"{\"log\": {\"entries\": [", "not an HTTP Archive: the JSON does not parse"},
      {"{\"log\": {}}", "not an HTTP Archive: no log.entries list"},
      // JSON of another shape is a capture that does not read, never a manifest.
      {"\xEF\xBB\xBF [" + Json{{"log", {{"entries", {fine}}}}}.dump() + "]",
       "not an HTTP Archive: the JSON is a list, not an object with log.entries"},
      {"\"log\"\n",
       "not an HTTP Archive: the JSON is a lone value, not an object with log.entries"},
      {"[1,", "not an HTTP Archive: the JSON does not parse"},
      {Json{{"log", {{"entries", {fine, bad_base64}}}}}.dump(),
       "entry 2: response.content.text is not base64"},
      {Json{{"log", {{"entries", {other_encoding}}}}}.dump(),
       "entry 1: response.content.encoding \"quoted-printable\" is not base64"},
      {Json{{"log", {{"entries", {fine, fine, no_url}}}}}.dump(), "entry 3: no request.url"},
      {Json{{"log", {{"entries", {no_status}}}}}.dump(),
       "entry 1: response.status is not a whole number"},
      // Entries are read as the parser goes: a JSON that breaks after a bad
      // entry is still told of as a JSON that does not parse.
      {"{\"log\": {\"entries\": [" + no_url.dump() + ", 7",
       "not an HTTP Archive: the JSON does not parse"},
      {Json{{"log", {{"entries", {fine, 7}}}}}.dump(), "entry 2: no request.url"},
      // A member given twice counts the second time, as in the JSON.
      {"{\"log\": {\"entries\": [" + no_url.dump() + "], \"entries\": [" + fine.dump() + ", " +
           no_status.dump() + "]}}",
       "entry 2: response.status is not a whole number"},
      {"{\"log\": {\"entries\": [" + fine.dump() + "]}, \"log\": {\"entries\": {}}}",
       "not an HTTP Archive: no log.entries list"},
      // A name is a name, dots and brackets and all.
      {"{\"log\": {\"entries\": [" + no_url.dump() + "]}, \"log.entries\": []}",
       "entry 1: no request.url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    WriteFile(dir_ / "bad.har", c.content);
    const Outcome outcome = Run({"resolve", "--site", (dir_ / "bad.har").string(), kLink1001});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "tessaly-host: " + (dir_ / "bad.har").string() + ": " + c.says + "\n");
  }
}

// Out of memory, while a site is read or one of its pages handed over, is a
// failure (never "may pass later"), said in a line that names what was being
// read: the tool run with its address space bounded (ulimit -v), on a site
// of a 60 MB page and a capture holding it. Not under the address
// sanitizer, whose shadow memory alone is larger than any such bound.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(DiagnoseTest, OutOfMemoryIsAFailureThatNamesWhatWasRead) {
  const std::string big_page(60u << 20, 'x');
  WriteFile(dir_ / "big.html", big_page);
  WriteFile(dir_ / "manifest.txt", "url " + kLink1001 + "\npage big.html\n");
  Json entry = CaptureEntry(kLink1001, 200);
  SetBody(&entry, big_page, false);
  WriteFile(dir_ / "big.har", Json{{"log", {{"entries", {entry}}}}}.dump());
  const std::string manifest = (dir_ / "manifest.txt").string();
  const std::string capture = (dir_ / "big.har").string();
  const struct {
    std::string site;
    int kibibytes;  // the bound
    std::string last_line;
  } cases[] = {
      // Read whole, but no room for a copy of its page to hand over.
      {manifest, 120000, "tessaly-host: cannot fetch " + kLink1001 + ": out of memory"},
      // No room for the file's bytes.
      {capture, 60000, "tessaly-host: cannot read the site " + capture + ": out of memory"},
      // Read, but no room for the pages made of it.
      {capture, 120000, "tessaly-host: cannot read the capture " + capture + ": out of memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site + " in " + std::to_string(c.kibibytes) + " KiB");
    const Outcome outcome =
        Run({"-c", "ulimit -v " + std::to_string(c.kibibytes) + " && exec \"$0\" \"$@\"",
             hosttest::kProgram, "resolve", "--site", c.site, kLink1001},
            "", "/bin/sh");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    const std::vector<std::string> lines = hosttest::Lines(outcome.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line) << outcome.err;
  }
}
#endif

}  // namespace
