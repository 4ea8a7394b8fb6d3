// tessaly-host check, run as a user runs it: the bundled site recorded with
// --record, then checked against copies of the bundled site that a test
// changes in one place each, in text and in --json, and against recordings
// that do not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tessaly_host_runner.h"

namespace {

using hosttest::Contains;
using hosttest::kLink1001;
using hosttest::kLink1002;
using hosttest::kLink1003;
using hosttest::kLink1004;
using hosttest::kLink1005;
using hosttest::kLink1006;
using hosttest::kSite;
using hosttest::Lines;
using hosttest::Outcome;
using hosttest::ReadFile;
using hosttest::WriteFile;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Runs the tool's check command and compares its exit status, text lines and JSON objects with
// what one known edit of the site must give. The fixture first records all six links from the
// unchanged site and then lays out a fresh copy; tests edit that copy, or write a recording of
// their own, and run check on it. JSON output is flattened to Changed records and then to plain
// text, so a mismatch prints readably. Status 0 stands for no change, 4 for a change the link
// survives, 1 for a link that broke, 2 for input that cannot be used, 3 for a fetch that may pass
// later.
const std::vector<std::string> kAllLinks = {kLink1001, kLink1002, kLink1003,
                                            kLink1004, kLink1005, kLink1006};

// The details-page links of the recording, in the order check takes them:
// the manifest's addresses sorted.
const std::vector<std::string> kRecordedLinks = {kLink1005, kLink1001, kLink1002,
                                                 kLink1003, kLink1004, kLink1006};

// The page writes this address with a plain space; a result line carries it percent-encoded, so
// the expected value has %20 where the removed table row has a space.
const std::string kReleaseNotes =
    "https://download.tessaly.com/download/2/4/C/24C1002A/Release%20Notes.pdf|0";

// A change as --json writes it: kind, page, marker or value, before, after;
// "" for null.
struct Changed {
  // The order of the fields matters: ChangesOf and the tables of cases fill them by position, and
  // Shown prints them in the same order.
  std::string kind, page, subject, before, after;
};

// Null and an empty string come out alike. A value of another type, such as a number, makes get
// throw, which fails the test: counts are expected as strings, "3" and not 3.
std::string TextOf(const Json& value) { return value.is_null() ? "" : value.get<std::string>(); }

// Keeps the order of the JSON list, so comparisons made through it check the order of the changes
// too. The object must hold "changes": reading an absent key of a const object is not allowed.
std::vector<Changed> ChangesOf(const Json& object) {
  std::vector<Changed> changes;
  for (const Json& entry : object["changes"]) {
    // An entry about a marker has "marker", and the others, such as languages or files, have
    // "value" in its place. Testing with contains keeps the lookup on keys that are there.
    const Json& subject = entry.contains("marker") ? entry["marker"] : entry["value"];
    // Kind and subject are converted directly, so a null there throws. Page, before and after may
    // be null, as in a result change, which belongs to no page, and so go through TextOf.
    changes.push_back({entry["kind"], TextOf(entry["page"]), subject, TextOf(entry["before"]),
                       TextOf(entry["after"])});
  }
  return changes;
}

// Gives one line per change, for example "count|confirmation|file-size|3|2". The text is for
// comparing and not for splitting again: a result's value can hold a bar itself, as kReleaseNotes
// does.
std::string Shown(const std::vector<Changed>& changes) {
  std::string shown;
  for (const Changed& c : changes) {
    shown += c.kind + "|" + c.page + "|" + c.subject + "|" + c.before + "|" + c.after + "\n";
  }
  return shown;
}

// The tool in a folder of the test's own, with the bundled site recorded in
// recorded/ and a copy of it in site/ for the test to change.
class CheckTest : public hosttest::TessalyHostTest {
 protected:
  // The base class goes first, as the steps below use its folder and its Run. A failed ASSERT here
  // keeps the test's body from running, so no test works on half a recording.
  void SetUp() override {
    TessalyHostTest::SetUp();
    std::vector<std::string> record = {"resolve", "--record", (dir_ / "recorded").string()};
    record.insert(record.end(), kAllLinks.begin(), kAllLinks.end());
    const Outcome recorded = Run(record);
    // 1004 and 1006 give no file, and are recorded as they are.
    ASSERT_EQ(recorded.status, 1) << recorded.err;
    // Status 1 is expected here and would not tell a recording from a failure to write one, so the
    // manifest itself is looked for.
    ASSERT_TRUE(fs::exists(Recording()));
    ResetSite();
  }

  fs::path Recording() const { return dir_ / "recorded" / "manifest.txt"; }
  fs::path Site() const { return dir_ / "site" / "manifest.txt"; }

  // The old copy must go first, since fs::copy without options fails on files that exist. The
  // error code is ignored because the first call, from SetUp, finds no folder to remove.
  void ResetSite() {
    std::error_code ignored;
    fs::remove_all(dir_ / "site", ignored);
    fs::copy(kSite, dir_ / "site");
  }

  // Replaces `find`, which the site's page `file` must hold, by `replace`.
  void Change(const std::string& file, const std::string& find, const std::string& replace) {
    const fs::path path = dir_ / "site" / file;
    std::string page = ReadFile(path);
    // The first occurrence alone is replaced, so the text to find must be long enough to single
    // out its place: "0.4 MB" beside the file-size class picks one row of three.
    const size_t at = page.find(find);
    // A fatal failure leaves this helper but not the test that called it; the test is marked
    // failed and goes on with the page unchanged.
    ASSERT_NE(at, std::string::npos) << find;
    page.replace(at, find.size(), replace);
    WriteFile(path, page);
  }

  // check --json against the recording on the site's copy: each object by
  // its link.
  std::map<std::string, Json> CheckJson(int* status, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {
        "check", "--json", "--against", Recording().string(), "--site", Site().string()};
    // The extra arguments come last and may be options, links or both, as in {"-v", link}. With
    // none, check takes every details page of the recording.
    arguments.insert(arguments.end(), more.begin(), more.end());
    const Outcome outcome = Run(arguments);
    *status = outcome.status;
    std::map<std::string, Json> objects;
    for (const std::string& line : Lines(outcome.out)) {
      // Parsing without exceptions turns a bad line into a discarded value, so the line is
      // reported as a failure and the lines after it are still read.
      const Json object = Json::parse(line, nullptr, false);
      EXPECT_FALSE(object.is_discarded()) << line;
      // A second object for the same link would replace the first, and one without a link lands
      // under "". Callers that compare the size of the map notice either as a missing entry.
      if (!object.is_discarded()) objects[object.value("link", "")] = object;
    }
    return objects;
  }
};

TEST_F(CheckTest, TheBundledSiteAgainstItsOwnRecordingChangesNothing) {
  // The bundled site by default, and its copy named.
  for (const std::vector<std::string>& site :
       {std::vector<std::string>{}, std::vector<std::string>{"--site", Site().string()}}) {
    std::vector<std::string> arguments = {"check", "--against", Recording().string()};
    // The first round adds nothing, which leaves the default site in use; the second names the
    // copy. Both must be silent with status 0.
    arguments.insert(arguments.end(), site.begin(), site.end());
    const Outcome text = Run(arguments);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "");
  }
  // Every details-page link of the recording, one object each, the links
  // that gave no file against the recording as well.
  const Outcome json = Run({"check", "--json", "--against", Recording().string()});
  EXPECT_EQ(json.status, 0) << json.err;
  const std::vector<std::string> lines = Lines(json.out);
  // Fatal, because the loop below uses the same index for the output lines and for kRecordedLinks.
  ASSERT_EQ(lines.size(), kRecordedLinks.size()) << json.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Json object = Json::parse(lines[i]);
    EXPECT_EQ(object["link"], kRecordedLinks[i]);
    // These two links give no file on either side. Failing before and after alike is no change,
    // which is why the run as a whole still exits with 0.
    const bool resolves = kRecordedLinks[i] != kLink1004 && kRecordedLinks[i] != kLink1006;
    EXPECT_EQ(object["resolved_before"], resolves) << lines[i];
    EXPECT_EQ(object["resolved_after"], resolves) << lines[i];
    EXPECT_EQ(object["changes"], Json::array()) << lines[i];
  }
  // The links given, alone.
  const Outcome one = Run({"check", "--json", "--against", Recording().string(), kLink1003});
  EXPECT_EQ(one.status, 0);
  ASSERT_EQ(Lines(one.out).size(), 1u) << one.out;
  EXPECT_EQ(Json::parse(one.out)["link"], kLink1003);
}

TEST_F(CheckTest, EachChangeOfTheSiteIsNamedWithItsExitStatus) {
  // Shared by the text to find and its replacement, so that the commented-out marker is byte for
  // byte the one the page had.
  const std::string kEnglishOnly = "<div class=\"language\">English</div>";
  // Each row is one edit and all it must cause. Removing a whole file row takes its name, link and
  // size together, so files goes from 3 to 2 and no marker count is reported; removing just the
  // size class leaves three files and reports file-size as 3 to 2.
  const struct {
    std::string what;
    std::string file, find, replace;
    std::string link;
    int status;
    std::string line;  // the first line of the text form, behind "LINK: "; "" for the stop
    std::vector<Changed> changes;  // the link's, in --json
  } cases[] = {
      {"a language added",
       "details-1001.html",
       "      <option value=\"fr-fr\">",
       "      <option value=\"it-it\">Italiano</option>\n      <option value=\"fr-fr\">",
       kLink1001,
       4,
       "details page offers it-it as well",
       {{"languages", "details", "languages", "en-us de-de fr-fr", "en-us de-de it-it fr-fr"}}},
      {"a language gone",
       "details-1002.html",
       "<option value=\"ja-jp\">",
       "<p value=\"ja-jp\">",
       kLink1002,
       4,
       "details page no longer offers ja-jp",
       {{"languages", "details", "languages", "en-us ja-jp", "en-us"}}},
      {"a file row removed",
       "confirmation-1002.html",
       "    <tr>\n      <td class=\"file-name\"><span class=\"file-name-view1\">Release "
       "Notes.pdf</span></td>\n      <td class=\"file-link\"><a "
       "href=\"https://download.tessaly.com/download/2/4/C/24C1002A/Release Notes.pdf\" "
       "class=\"download-link\">Download</a></td>\n      <td class=\"file-size\">0.4 MB</td>\n"
       "    </tr>\n",
       "",
       kLink1002,
       4,
       "confirmation page lists 2 files, not 3: Release Notes.pdf gone",
       {{"result", "", "Release Notes.pdf", kReleaseNotes, ""},
        {"files", "confirmation", "files", "3", "2"}}},
      // A counted marker out of step with the file entries is no move.
      {"a file's size without its marker",
       "confirmation-1002.html",
       "<td class=\"file-size\">0.4 MB</td>",
       "<td>0.4 MB</td>",
       kLink1002,
       4,
       "confirmation page: file-size marker found 2 times, not 3",
       {{"count", "confirmation", "file-size", "3", "2"}}},
      {"a marker moved into a comment",
       "details-1003.html",
       kEnglishOnly,
       "<!-- " + kEnglishOnly + " -->",
       kLink1003,
       4,
       "details page: english-only marker now stands inside a comment that begins at line 12",
       {{"comment", "details", "english-only", "no", "line 12"}}},
      {"a marker doubled",
       "details-1001.html",
       "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">",
       "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\"><ul "
       "class=\"htmldetails\" bi:cmpnm=\"Additional Information\">",
       kLink1001,
       4,
       "details page: info-start marker found 2 times, not 1",
       {{"count", "details", "info-start", "1", "2"}}},
      {"a marker edited",
       "details-1003.html",
       ">English<",
       ">Anglais<",
       kLink1003,
       1,
       "",
       {{"outcome", "", "stop", "resolved: 1 file link", ""},
        {"result", "", "fontpack.msi",
         "https://download.tessaly.com/download/1/C/0/1C01003B/fontpack.msi|0", ""},
        {"english_only", "details", "english_only", "yes", "no"},
        {"state", "details", "english-only", "found", "missing"},
        {"state", "details", "language-item", "not-looked-for", "missing"},
        {"state", "details", "language-link", "not-looked-for", "missing"},
        {"page", "confirmation", "url",
         "https://www.tessaly.com/en-us/download/confirmation.aspx?id=1003", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the unchanged site; otherwise the edits of earlier rows would pile up
    // and show as changes of other links.
    ResetSite();
    Change(c.file, c.find, c.replace);

    // What diagnose says of the changed page: the line a link that broke
    // names its marker by.
    const Outcome diagnosed = Run({"diagnose", "--json", "--site", Site().string(), c.link});
    const std::string stop = Json::parse(diagnosed.out, nullptr, false).value("stop", "");
    // An empty line in the table means that the link breaks. Its text is taken from diagnose at
    // run time, which also holds check to the same stop line as diagnose.
    const std::string first_line = c.line.empty() ? "no longer resolves: " + stop : c.line;

    const Outcome text =
        Run({"check", "--against", Recording().string(), "--site", Site().string()});
    EXPECT_EQ(text.status, c.status) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.link + ": " + first_line);
    // One text line may stand for several JSON changes: the removed file row has both a result and
    // a files change, yet prints once. A broken link may print more lines, so their number is left
    // open.
    if (c.status == 4) {
      EXPECT_EQ(lines.size(), 1u) << text.out;
    }
    for (const std::string& line : lines) EXPECT_TRUE(Contains(line, c.link + ": ")) << line;

    int status = -1;
    std::map<std::string, Json> objects = CheckJson(&status);
    EXPECT_EQ(status, c.status);
    // Comes before the lookups by link below, because operator[] of a map adds a null object for a
    // key that is absent.
    ASSERT_EQ(objects.size(), kRecordedLinks.size());
    std::vector<Changed> expected = c.changes;
    // The first expected change of a broken link is its outcome, whose "after" is the stop line
    // the table could not hold.
    if (c.line.empty()) expected[0].after = stop;
    EXPECT_EQ(Shown(ChangesOf(objects[c.link])), Shown(expected));
    EXPECT_EQ(objects[c.link]["resolved_before"], true);
    // Status 4 means the link still gives its files, so resolved_after is true there and false for
    // status 1.
    EXPECT_EQ(objects[c.link]["resolved_after"], c.status != 1);
    // The other five links must be untouched, which shows that an edit is charged to the link
    // whose page it is on.
    for (const auto& object : objects) {
      if (object.first == c.link) continue;
      EXPECT_EQ(object.second["changes"], Json::array()) << object.first;
    }
  }
}

TEST_F(CheckTest, AMovedMarkerIsShownWithVerboseOnly) {
  // A line before the details page's heading moves every marker below it.
  Change("details-1001.html", "  <h1>", "\n  <h1>");
  const std::vector<std::string> check = {"check",  "--against",     Recording().string(),
                                          "--site", Site().string(), kLink1001};
  // The edit adds one line break, so the markers move down by one line while their text and count
  // stay. That alone is no change: nothing is printed and the status is 0.
  const Outcome quiet = Run(check);
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");

  std::vector<std::string> verbose = check;
  verbose.push_back("-v");
  const Outcome shown = Run(verbose);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, kLink1001 + ": details page: info-start marker at line 22, not 21\n" +
                           kLink1001 + ": details page: info-end marker at line 27, not 26\n" +
                           kLink1001 + ": details page: selected marker at line 15, not 14\n" +
                           kLink1001 + ": details page: language-item marker at line 15, not 14\n" +
                           kLink1001 + ": details page: language-link marker at line 15, not 14\n");

  int status = -1;
  EXPECT_EQ(CheckJson(&status, {kLink1001})[kLink1001]["changes"], Json::array());
  // Copied by value on purpose: the map is a temporary that ends with this statement, and a
  // reference into it would dangle.
  const Json moved = CheckJson(&status, {"-v", kLink1001})[kLink1001];
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Shown(ChangesOf(moved)),
            "line|details|info-start|21|22\n"
            "line|details|info-end|26|27\n"
            "line|details|selected|14|15\n"
            "line|details|language-item|14|15\n"
            "line|details|language-link|14|15\n");
}

TEST_F(CheckTest, ARecordingOrASiteThatDoesNotReadIsNamedAndNothingIsChecked) {
  WriteFile(dir_ / "garbage.txt", "garbage before any url\n");
  WriteFile(dir_ / "broken.har", "{\"log\": ");
  fs::create_directories(dir_ / "empty");
  // This manifest reads without error but names no page, which must be told apart from a recording
  // that does not read.
  WriteFile(dir_ / "empty" / "manifest.txt", "# no page\n");
  WriteFile(dir_ / "no-links.txt", "# no link\n");
  // Nothing creates this folder, so the path stands for a recording that is not there.
  const std::string missing = (dir_ / "missing" / "manifest.txt").string();
  const std::string garbage = (dir_ / "garbage.txt").string();
  const std::string broken = (dir_ / "broken.har").string();
  const std::string empty = (dir_ / "empty" / "manifest.txt").string();
  const std::string recording = Recording().string();
  const struct {
    std::vector<std::string> arguments;
    std::string says;  // on the one line of standard error
  } cases[] = {
      {{"--against", missing}, "tessaly-host: the recording does not read: " + missing},
      {{"--against", garbage}, "tessaly-host: the recording does not read: " + garbage + ":1:"},
      {{"--against", broken}, "tessaly-host: the recording does not read: " + broken + ": "},
      {{"--against", empty}, "no link to check: the recording " + empty + " has no details page"},
      {{"--against", recording, "--site", garbage}, "tessaly-host: " + garbage + ":1:"},
      {{"--against", recording, "-a", (dir_ / "no-links.txt").string()},
       "no link to check: the batch files hold none"},
      {{"--site", Site().string()}, "--against is required"},
  };
  for (const auto& c : cases) {
    // Traces by the second argument, so each row needs at least two.
    SCOPED_TRACE(c.arguments[1]);
    std::vector<std::string> arguments = {"check"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 2);
    // Even where the recording itself reads and just the site or the batch file is at fault, no
    // result may appear on standard output.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Lines(outcome.err).size(), 1u) << outcome.err;
    // Matched as a part of the line, since several rows stop before the reader's own words, as
    // after ":1:", the line of the garbage file.
    EXPECT_TRUE(Contains(outcome.err, c.says)) << outcome.err;
  }
}

TEST_F(CheckTest, ALinkThatCannotBeFetchedNowMayPassLater) {
  if (!TESSALY_HOST_HAS_HTTP) GTEST_SKIP() << "tessaly-host is built without --http";
  // Nobody listens on port 1 of the loopback interface: no connection, which
  // may pass later. The recording's side never goes to the network.
  environment_ = hosttest::kDirectNetwork + " " + environment_;
  const Outcome outcome =
      Run({"check", "--http", "--timeout", "10", "--connect-to", "www.tessaly.com:443:127.0.0.1:1",
           "--against", Recording().string(), kLink1003});
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  const std::vector<std::string> lines = Lines(outcome.out);
  ASSERT_FALSE(lines.empty());
  // rfind from position 0 tests whether the line starts with this text. The text stops at the open
  // parenthesis because the reason for the failed connection follows it.
  EXPECT_EQ(
      lines[0].rfind(
          kLink1003 + ": no file for now, a fetch may pass later: details page: no page came (", 0),
      0u)
      << outcome.out;
  // The leading line break requires this to be a later line, after the summary. The link appears
  // twice: once as the line's prefix, once as the address of the page that did not come.
  EXPECT_TRUE(
      Contains(outcome.out, "\n" + kLink1003 + ": details page: " + kLink1003 + " (no page: "))
      << outcome.out;
}

TEST_F(CheckTest, ABrowsersCaptureIsARecordingToo) {
  // The requests of 1003 as a browser captured them.
  Json entries = Json::array();
  for (const auto& page : {std::make_pair(kLink1003, "details-1003.html"),
                           std::make_pair(std::string("https://www.tessaly.com/en-us/download/"
                                                      "confirmation.aspx?id=1003"),
                                          "confirmation-1003.html")}) {
    // Holds just the address, status, headers and body text, without the other fields a browser
    // saves.
    entries.push_back({{"request", {{"url", page.first}}},
                       {"response",
                        {{"status", 200},
                         {"headers", Json::array()},
                         {"content", {{"text", ReadFile(kSite / page.second)}}}}}});
  }
  WriteFile(dir_ / "capture.har", Json{{"log", {{"entries", entries}}}}.dump());
  const std::string capture = (dir_ / "capture.har").string();
  // No link is given, so check must find it in the capture. Of the two addresses there, just the
  // details page counts as a link, which gives one object.
  const Outcome same = Run({"check", "--json", "--against", capture});
  EXPECT_EQ(same.status, 0) << same.err;
  ASSERT_EQ(Lines(same.out).size(), 1u) << same.out;
  EXPECT_EQ(Json::parse(same.out)["link"], kLink1003);

  // The closing quote is part of the text to find, so the match ends where a quoted value ends. A
  // renamed file is reported as two changes, one result line new and one gone, and the link still
  // resolves, hence status 4.
  Change("confirmation-1003.html", "fontpack.msi\"", "fontpack-2.msi\"");
  const Outcome changed = Run({"check", "--against", capture, "--site", Site().string()});
  EXPECT_EQ(changed.status, 4) << changed.err;
  EXPECT_TRUE(Contains(changed.out, kLink1003 + ": a new result line for fontpack-2.msi: "))
      << changed.out;
  EXPECT_TRUE(Contains(changed.out, kLink1003 + ": no result line for fontpack.msi any more"))
      << changed.out;
}

}  // namespace
