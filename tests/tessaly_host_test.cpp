// tessaly-host run as a user runs it: as a process, with its standard input
// a pipe, its output and exit status compared. Each test works in a folder of
// its own, which is also the configuration folder, so nothing touches the
// user's options.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/site.h"
#include "core/version.h"
#include "headers/redact.h"
#include "platform/loopback.h"
#include "reference_host/reference_host.h"
#include "settings/options.h"
#include "tests/tessaly_host_runner.h"

namespace {

namespace fs = std::filesystem;

using namespace hosttest;  // the runner is these tests' vocabulary

// ---- resolve on the bundled site: the streams and the exit status ----

TEST_F(TessalyHostTest, EachBundledLinkGivesItsResultLinesAndItsExitStatus) {
  // For a row with status 0 the columns err and says are not used: the loop then wants an empty
  // standard error. For a failing row the expected text is put together as err, the note naming
  // the link, then says, and it is matched as a prefix. So says may stop in the middle of a line,
  // as the row for the unsupported link does at "last log line".
  const struct {
    std::string link;
    int status;
    std::string out;
    std::string err;   // before the note, for a link that gives no file
    std::string says;  // in the note
  } cases[] = {
      {kLink1001, 0, kFile1001, "", ""},
      {kLink1002, 0, kFiles1002, "", ""},
      {kLink1003, 0, kFile1003, "", ""},
      {kLink1005, 0, "https://download.tessaly.com/download/5/E/2/5E21005D/printdriver-2.0.exe|0\n",
       "", ""},
      {kDirectLink, 0, kDirectLink + "|0\n", "", ""},
      {kLink1004, 1, "%notfound%\n", "",
       ": the site's page says it cannot be found; last page fetched: " + kLink1004 + " (" +
           SiteBytes("not-found.html") + "); last log line: \"Plugin tessaly v 1.6\""},
      {kLink1006, 1, "", "",
       ": the page was empty; last page fetched: " + kLink1006 + " (0 bytes)"},
      {kUnsupportedLink, 1, "", kUnsupportedBox,
       ": the plug-in showed \"Plugin tessaly v 1.6: This link is not supported by plugin!\"; "
       "last log line"},
  };
  // A separate process runs for each link, so the status and the streams compared belong to that
  // link alone. The trace names the link, because the expectations below share their line numbers
  // across the rows.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.link);
    const Outcome outcome = Run({"resolve", entry.link});
    EXPECT_EQ(outcome.status, entry.status);
    EXPECT_EQ(outcome.out, entry.out);
    if (entry.status == 0) {
      EXPECT_EQ(outcome.err, "");
      continue;
    }
    // rfind(text, 0) can match at position 0 or nowhere, so comparing its result with 0 means
    // "starts with". The same idiom is used throughout these tests where the end of a message may
    // vary.
    ASSERT_EQ(outcome.err.rfind(entry.err + NoteFor(entry.link) + entry.says, 0), 0u)
        << outcome.err;
    // The prefix above does not limit what follows it, so the line count does. For the unsupported
    // link the box text holds two line ends and the note adds one, which makes three; a further
    // message of the tool would fail here.
    EXPECT_EQ(LineCount(outcome.err), LineCount(entry.err) + 1) << outcome.err;
  }

  // Several links: every result on standard output, a note for each link
  // that gave no file, 1 as soon as one did.
  const Outcome mixed = Run({"resolve", kLink1004, kLink1001, kLink1006});
  // One resolved link among three does not rescue the run: the status is that of the failed ones.
  // Standard output still carries the "%notfound%" line of the first link and the file of the
  // second, in the order of the command line, while the empty page of the third adds nothing
  // there.
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, "%notfound%\n" + kFile1001);
  // Two notes are expected for three links, since the resolved one in the middle leaves none. The
  // size is asserted before the two elements are read, as a shorter vector would be read past its
  // end.
  const std::vector<std::string> notes = Lines(mixed.err);
  ASSERT_EQ(notes.size(), 2u) << mixed.err;
  EXPECT_EQ(notes[0].rfind(NoteFor(kLink1004), 0), 0u);
  EXPECT_EQ(notes[1].rfind(NoteFor(kLink1006), 0), 0u);
}

// The four command lines put the option in different places and must give identical streams.
// Standard output is compared as a whole, so a log line or fetch line that strayed into it would
// fail the test.
TEST_F(TessalyHostTest, VerboseShowsRegistrationLogAndFetchesOnStandardErrorOnly) {
  // The option behind the subcommand, or before it as the tool always took it.
  const std::vector<std::vector<std::string>> command_lines = {
      {"resolve", "--verbose", kLink1001, kLink1003},
      {"resolve", "-v", kLink1001, kLink1003},
      {"-v", "resolve", kLink1001, kLink1003},
      {"--verbose", "--host-version", kDefaultHostVersion, "resolve", kLink1001, kLink1003},
  };
  for (const std::vector<std::string>& command_line : command_lines) {
    SCOPED_TRACE(command_line[0] + " " + command_line[1]);
    const Outcome outcome = Run(command_line);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, kFile1001 + kFile1003);
    // The whole of standard error is compared, which fixes the order as well as the text: the
    // registration once for both links, then for each link its log lines and its two fetches as
    // they happen. Page 1003 has one more log line, and it falls between its two fetches. The byte
    // counts are read from the fixture files, so a changed fixture needs no change here.
    EXPECT_EQ(outcome.err,
              kRegistration + "log: Plugin tessaly v 1.6\n" + "fetch: " + kLink1001 + ": " +
                  SiteBytes("details-1001.html") + " from the site\n" + "fetch: " + kConfirm1001 +
                  ": " + SiteBytes("confirmation-1001-en-us.html") + " from the site\n" +
                  "log: Plugin tessaly v 1.6\n" + "fetch: " + kLink1003 + ": " +
                  SiteBytes("details-1003.html") + " from the site\n" +
                  "log: ! Warning! Can't get additional information for this link!\n" +
                  "fetch: https://www.tessaly.com/en-us/download/confirmation.aspx?id=1003: " +
                  SiteBytes("confirmation-1003.html") + " from the site\n");
  }
}

// The registration text ends in "|1355", and the rows sit around that number: 1355 registers, 1354
// does not. Registering is not enough to resolve, as the row 1355 shows with its status 1. A
// negative version is also taken as the option's value and not as another option.
TEST_F(TessalyHostTest, HostVersionDecidesWhetherThePluginRegisters) {
  // Hosts before 1921 tell the plug-in no program folder: it looks for the
  // add-on libraries in the work folder, where there are none.
  const struct {
    std::string version;
    bool registers;
    int status;
  } cases[] = {
      {kDefaultHostVersion, true, 0}, {"1355", true, 1}, {"1354", false, 1}, {"-32768", false, 1}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.version);
    const Outcome outcome = Run({"resolve", "-v", "--host-version", entry.version, kLink1001});
    EXPECT_EQ(outcome.status, entry.status);
    EXPECT_EQ(outcome.out, entry.status == 0 ? kFile1001 : "");
    // The comparison runs both ways: with registers true the registration must open standard
    // error, and with registers false it must not. This is why the result of "starts with" is
    // compared with the flag and not merely expected to be true.
    EXPECT_EQ(outcome.err.rfind(kRegistration, 0) == 0, entry.registers) << outcome.err;
  }
}

// diagnose --json: each page it looked at, with what came of its fetch.
TEST_F(TessalyHostTest, DiagnoseJsonTellsEachPageItLookedAt) {
  // The status is 0 for a link that resolves, and the whole of standard output is one JSON
  // document, as the parse below needs: a stray line before or after the object would make it
  // throw.
  const Outcome outcome = Run({"diagnose", "--json", kLink1001});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const nlohmann::json object = nlohmann::json::parse(outcome.out);
  const struct {
    const char* page;
    std::string url;
    const char* file;
  } pages[] = {
      {"details", kLink1001, "details-1001.html"},
      {"confirmation", kConfirm1001, "confirmation-1001-en-us.html"},
  };
  // The number of pages is asserted before the loop, because indexing a const JSON array beyond
  // its end is undefined in this library and not an error it reports.
  ASSERT_EQ(object["pages"].size(), std::size(pages)) << outcome.out;
  for (size_t i = 0; i < std::size(pages); ++i) {
    SCOPED_TRACE(pages[i].page);
    const nlohmann::json& page = object["pages"][i];
    EXPECT_EQ(page["page"], pages[i].page);
    EXPECT_EQ(page["url"], pages[i].url);
    EXPECT_TRUE(page["status"].is_null());  // the fixture site has none
    // The expected size is that of the fixture file itself. The location equals the requested
    // address because the bundled site redirects neither of these pages.
    EXPECT_EQ(page["bytes"], ReadFile(kSite / pages[i].file).size());
    EXPECT_EQ(page["location"], pages[i].url);
    EXPECT_FALSE(page["markers"].empty());
  }
}

// A single file's address whose start is missing: the end, not looked for
// without it, says why as the other markers do.
TEST_F(TessalyHostTest, DiagnoseSaysWhyTheAddressEndWasNotLookedFor) {
  // The whole site is copied into the test's folder before a page is altered, so the shared
  // fixtures stay as they are for other tests. The copy's own manifest is then named with --site.
  fs::copy(kSite, dir_ / "site", fs::copy_options::recursive);
  const fs::path page = dir_ / "site" / "confirmation-1003.html";
  std::string text = ReadFile(page);
  const size_t start = text.find("{url:\"");
  ASSERT_NE(start, std::string::npos);
  // The replaced part is the five characters of "{url:"; the quotation mark found with them stays.
  // The text becomes "{href:" followed by that mark. Turning url into href takes three
  // single-character edits, u to h, l to e and an added f, which is the distance the report is
  // expected to state.
  WriteFile(page, text.replace(start, 5, "{href:"));
  const Outcome outcome =
      Run({"diagnose", "--site", (dir_ / "site" / "manifest.txt").string(), kLink1003});
  EXPECT_EQ(outcome.status, 1);
  // The expected text spans two rows of the report, with the column padding included, so it checks
  // that the row for the end directly follows the one for the start. A change of column width in
  // the report has to be made here too.
  EXPECT_TRUE(Contains(outcome.out,
                       "\n  address-start  missing        no address for the file; closest: line "
                       "18, column 47 `:{href:\"` (3 edits)\n  address-end    not-looked-for no "
                       "start to end\n"))
      << outcome.out;
  EXPECT_TRUE(Contains(outcome.out,
                       ": confirmation page: one file entry, but no address-start "
                       "marker"))
      << outcome.out;
}

// The four links are chosen for their outcomes: a resolved one, a page that says not found, a link
// the plug-in refuses, and a page with several files. The objects are read by position, so the
// order of the links on the command line must match the indices used below.
TEST_F(TessalyHostTest, JsonGivesOneObjectPerLinkWithWhatTheHostSaw) {
  const Outcome outcome =
      Run({"resolve", "--json", "-v", kLink1001, kLink1004, kUnsupportedLink, kLink1002});
  EXPECT_EQ(outcome.status, 1);
  // Each line is parsed by itself, so an object must not be spread over several lines, and nothing
  // but objects may stand on standard output even with -v given.
  const std::vector<std::string> lines = Lines(outcome.out);
  ASSERT_EQ(lines.size(), 4u) << outcome.out;
  std::vector<nlohmann::json> objects;
  for (const std::string& line : lines) objects.push_back(nlohmann::json::parse(line));

  const nlohmann::json& found = objects[0];
  EXPECT_EQ(found["link"], kLink1001);
  EXPECT_EQ(found["position"], 1);
  EXPECT_EQ(found["resolved"], true);
  // kFile1001 ends in a line feed as printed output does, while a JSON result holds the bare line.
  // The substr drops that last character.
  EXPECT_EQ(found["results"], nlohmann::json::array({kFile1001.substr(0, kFile1001.size() - 1)}));
  EXPECT_EQ(found["log"], nlohmann::json::array({"Plugin tessaly v 1.6"}));
  EXPECT_EQ(found["message_boxes"], nlohmann::json::array());
  EXPECT_EQ(found["forms"], nlohmann::json::array());
  // A resolved link has no "note" member at all, in place of an empty one, so a reader can test
  // for its presence.
  EXPECT_FALSE(found.contains("note"));
  ASSERT_EQ(found["fetches"].size(), 2u);
  const nlohmann::json& details = found["fetches"][0];
  EXPECT_EQ(details["url"], kLink1001);
  EXPECT_TRUE(details["status"].is_null());  // the fixture site has none
  EXPECT_EQ(details["bytes"], ReadFile(kSite / "details-1001.html").size());
  EXPECT_EQ(details["location"], kLink1001);
  EXPECT_EQ(found["fetches"][1]["url"], kConfirm1001);

  // The list of results is not empty here and yet resolved is false: "%notfound%" counts as a
  // result line but not as a file. A reader of the JSON has to go by resolved and not by the
  // number of results.
  EXPECT_EQ(objects[1]["resolved"], false);
  EXPECT_EQ(objects[1]["results"], nlohmann::json::array({"%notfound%"}));
  // Inside the object the note lacks the "tessaly-host: " that it carries on standard error, so
  // the text is spelled out here and NoteFor is not used.
  EXPECT_EQ(objects[1]["note"].get<std::string>().rfind("no file link for " + kLink1004, 0), 0u);

  // The plug-in turned this link down before a page was fetched, so the reason is found in the
  // message box and the list of fetches is present but empty.
  const nlohmann::json& refused = objects[2];
  EXPECT_EQ(refused["resolved"], false);
  EXPECT_EQ(refused["fetches"], nlohmann::json::array());
  ASSERT_EQ(refused["message_boxes"].size(), 1u);
  EXPECT_EQ(refused["message_boxes"][0]["caption"], "Plugin tessaly v 1.6");
  EXPECT_EQ(refused["message_boxes"][0]["text"], "This link is not supported by plugin!");
  EXPECT_EQ(refused["message_boxes"][0]["type"], 0x30);

  // The list library's result lines belong to their link too.
  EXPECT_EQ(objects[3]["position"], 4);
  EXPECT_EQ(objects[3]["results"].size(), 3u);
  EXPECT_EQ(objects[3]["resolved"], true);

  // The rest went to standard error, with a note per link that gave no file.
  EXPECT_TRUE(Contains(outcome.err, kRegistration)) << outcome.err;
  // The line feed before the note makes sure that it begins a line of its own and does not follow
  // other text. NoteFor gives just the start of the note, up to the link.
  EXPECT_TRUE(Contains(outcome.err, "\n" + NoteFor(kLink1004))) << outcome.err;
  EXPECT_TRUE(Contains(outcome.err, "\n" + NoteFor(kUnsupportedLink))) << outcome.err;
}

// With one link the dumps lie directly in the work folder. With several, each link that fetched
// has a folder named after its position and its id: here "1-1001" and "3-1003". The direct link in
// between keeps position 2, so the third link is not renumbered.
TEST_F(TessalyHostTest, DebugDumpsStayInTheWorkFolderOneFolderPerLinkWhenSeveral) {
  const Outcome one = Run({"resolve", "--debug", "--work-dir", "work", kLink1001});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, kFile1001);
  // A relative --work-dir is taken from the folder the tool runs in, which Run makes dir_.
  // ReadFile reads bytes without translation, so the dump has to equal the fetched page exactly,
  // line ends included.
  EXPECT_EQ(ReadFile(dir_ / "work" / core::kDetailsDump), ReadFile(kSite / "details-1001.html"));
  EXPECT_EQ(ReadFile(dir_ / "work" / core::kConfirmationDump),
            ReadFile(kSite / "confirmation-1001-en-us.html"));

  const Outcome several =
      Run({"resolve", "--debug", "--work-dir", "many", kLink1001, kDirectLink, kLink1003});
  EXPECT_EQ(several.status, 0) << several.err;
  EXPECT_EQ(ReadFile(dir_ / "many" / "1-1001" / core::kDetailsDump),
            ReadFile(kSite / "details-1001.html"));
  EXPECT_EQ(ReadFile(dir_ / "many" / "1-1001" / core::kConfirmationDump),
            ReadFile(kSite / "confirmation-1001-en-us.html"));
  EXPECT_EQ(ReadFile(dir_ / "many" / "3-1003" / core::kDetailsDump),
            ReadFile(kSite / "details-1003.html"));
  EXPECT_EQ(ReadFile(dir_ / "many" / "3-1003" / core::kConfirmationDump),
            ReadFile(kSite / "confirmation-1003.html"));
  // The dumps must not lie in the top folder as well, since there the pages of several links would
  // overwrite each other under the same names.
  EXPECT_FALSE(fs::exists(dir_ / "many" / core::kDetailsDump));
  EXPECT_FALSE(fs::exists(dir_ / "many" / "2"));  // a direct link fetches nothing

  // The temporary folder goes, unless kept.
  const Outcome kept = Run({"resolve", "--debug", "--keep", kLink1001});
  EXPECT_EQ(kept.out, kFile1001);
  const std::string prefix = "work folder kept: ";
  ASSERT_EQ(kept.err.rfind(prefix, 0), 0u) << kept.err;
  // The path is what stands between the prefix and the first line feed. With "work folder kept:
  // /tmp/x" as the first line, it is "/tmp/x". The prefix is asserted before this, otherwise the
  // cut would give an arbitrary piece of text.
  const fs::path folder = kept.err.substr(prefix.size(), kept.err.find('\n') - prefix.size());
  EXPECT_TRUE(fs::exists(folder / core::kDetailsDump));
  std::error_code ignored;
  // The tool chose this folder, so TearDown, which removes dir_, cannot be relied on to delete it.
  // The error code overload is used so that a failed removal does not throw and fail the test.
  fs::remove_all(folder, ignored);
}

// ---- headers, wherever they are shown or kept ----

// Header lines joined as the host reports them.
std::string JoinedLines(const std::vector<std::string>& lines, const std::string& separator) {
  std::string joined;
  // The separator goes between lines and not after the last one; an empty list gives an empty
  // string. The callers pass the separator of the place they check, for example CR LF for the JSON
  // log.
  for (size_t i = 0; i < lines.size(); ++i) joined += (i == 0 ? "" : separator) + lines[i];
  return joined;
}

// What is left of any of these in a folder's files.
std::vector<std::string> SecretsIn(const fs::path& folder, const std::string& secret_mark) {
  // The paths are returned, and not just a yes or no, so that a failed comparison with an empty
  // list prints the files concerned. A folder that does not exist makes the iterator throw, so a
  // recording that was not made cannot pass as one without secrets.
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && Contains(ReadFile(entry.path()), secret_mark)) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// One header list is sent through three outputs: the plug-in's log in the JSON object, the same
// log on standard error, and the manifest of a recording. Comparing all three with a single list
// of shown lines is what proves that they redact alike.
TEST_F(TessalyHostTest, EveryOutputShowsTheHeadersWithTheSameSecretsRedacted) {
  // Every secret value holds "s3cr3t"; none may reach any output.
  const struct {
    // The lists headers and shown run in parallel, one shown line for each line given. They state
    // the rules: the name and what precedes its colon are kept, a single blank comes before the
    // mark, a line with no colon is replaced as a whole, and a folded line keeps its leading
    // blanks while its text is replaced. Thus "cookie:" with a value directly behind it becomes
    // "cookie: <redacted>".
    std::string name;
    std::vector<std::string> headers;
    std::vector<std::string> shown;
  } cases[] = {
      {"every shape on a line of its own",
       {"Content-Type: text/html", "Set-Cookie : sid=s3cr3t-1", "cookie:s3cr3t-2",
        "Authorization Basic s3cr3t-3", "Proxy-Authorization\t:  Digest s3cr3t-4",
        "SET-COOKIE2: s3cr3t-5"},
       {"Content-Type: text/html", "Set-Cookie : <redacted>", "cookie: <redacted>", "<redacted>",
        "Proxy-Authorization\t: <redacted>", "SET-COOKIE2: <redacted>"}},
      {"lines folded onto a secret header",
       {"Set-Cookie: a=s3cr3t-1;", " b=s3cr3t-2", "\tc=s3cr3t-3", "X-Other: kept"},
       {"Set-Cookie: <redacted>", " <redacted>", "\t<redacted>", "X-Other: kept"}},
      {"a fold after a colon-less secret header keeps its blanks",
       {"Authorization Bearer s3cr3t-1", "   s3cr3t-2", "Cache-Control: private"},
       {"<redacted>", "   <redacted>", "Cache-Control: private"}},
      {"a folded first line",
       {"  folded, first", "Set-Cookie: s3cr3t-1"},
       {"  folded, first", "Set-Cookie: <redacted>"}},
      {"a folded first line that names a secret header",
       {" Cookie: s3cr3t-1", "Accept: text/html"},
       {" Cookie: <redacted>", "Accept: text/html"}},
      {"names that only look like secret ones",
       {"X-Set-Cookie: kept", "Cookies: kept", "Set-Cookie3: kept", "Authorization-Info: kept",
        " folded: kept"},
       {"X-Set-Cookie: kept", "Cookies: kept", "Set-Cookie3: kept", "Authorization-Info: kept",
        " folded: kept"}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::error_code ignored;
    fs::remove_all(dir_ / "site", ignored);
    // The recording of the previous case has to go first: --record refuses a folder that is not
    // empty, and the run would then end as a usage error.
    fs::remove_all(dir_ / "recorded", ignored);
    fs::create_directories(dir_ / "site");
    std::string manifest =
        "url " + kLink1001 + "\npage " + (kSite / "details-1001.html").string() + "\n";
    // In a manifest the header lines belong to the page above them, so they are written after the
    // details page and before the next url line. The page paths are absolute, which lets this
    // small manifest use the bundled fixture pages without copying them.
    for (const std::string& line : entry.headers) manifest += "header " + line + "\n";
    manifest += "url " + kConfirm1001 + "\npage " +
                (kSite / "confirmation-1001-en-us.html").string() + "\n";
    WriteFile(dir_ / "site" / "manifest.txt", manifest);

    const Outcome outcome = Run({"resolve", "--site", "site/manifest.txt", "--debug", "--work-dir",
                                 "work", "-v", "--json", "--record", "recorded", kLink1001});
    // The remaining checks read the streams and files of a run that worked, so a failure stops the
    // test here and shows standard error. The parse below would otherwise throw on empty output.
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The plug-in's debug log line, as the host received it...
    const nlohmann::json object = nlohmann::json::parse(outcome.out);
    // The headers are the second entry of the log, behind the plug-in's opening line. The size is
    // asserted first because the next line reads index 1.
    ASSERT_GE(object["log"].size(), 2u);
    EXPECT_EQ(object["log"][1], JoinedLines(entry.shown, "\r\n"));
    // ... and as --verbose shows it ...
    EXPECT_TRUE(Contains(outcome.err, "\nlog: " + JoinedLines(entry.shown, "\n     ") + "\n"))
        << outcome.err;
    // ... and the recording of the page.
    std::string recorded_headers;
    for (const std::string& line : entry.shown) recorded_headers += "header " + line + "\n";
    // The header lines must follow the page line directly and in the order given. With the url and
    // page lines included in the search, headers recorded under the other page would not be found.
    EXPECT_TRUE(Contains(ReadFile(dir_ / "recorded" / "manifest.txt"),
                         "\nurl " + kLink1001 + "\npage page-1.html\n" + recorded_headers))
        << ReadFile(dir_ / "recorded" / "manifest.txt");
    // The checks above look at places where headers are expected. This one and the next search
    // everything the run printed and recorded, in case a value turned up elsewhere, such as in a
    // fetch line.
    EXPECT_FALSE(Contains(outcome.out + outcome.err, "s3cr3t"));
    EXPECT_EQ(SecretsIn(dir_ / "recorded", "s3cr3t"), std::vector<std::string>{});
  }
}

// ---- the settings form ----

TEST_F(TessalyHostTest, OptionsFromAnAnswersFileAreKeptAndShownNextTime) {
  // A rejected answer is asked again and takes the next line.
  WriteFile(dir_ / "answers.txt", "x\n1\n6\n\n1\n%filename% info.html\n");
  // The lines of the answers file are used up in this order: "x" is refused at prompt, "1" answers
  // it when asked again, "6" picks de-DE as the language, the empty line keeps customlngname, "1"
  // sets promptlng, and the last line is descname. A refused answer costs one line, so a row added
  // to the form shifts all the lines after it.
  const Outcome first = Run({"options", "--answers", "answers.txt"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "");
  for (const char* shown :
       {"== Settings for tessaly_com plugin: ==\n"
        "prompt: [ ] Prompt for files (if several files available for link)\n",
        "lngname:\n     1) en-US\n",
        "    34) <custom>\n  * 35) <default>\ncustom:\ncustomlngname: []\n",
        "promptlng: [ ] Prompt for language\n",
        "prompt (0 or 1) [0]: x\n  answer 0 or 1, or Enter to keep 0\nprompt (0 or 1) [0]: 1\n"
        "lngname (1-35) [35]: 6\ncustomlngname (text, - for none) []: \n"
        "promptlng (0 or 1) [0]: 1\ndescname (text, - for none) []: %filename% info.html\n"}) {
    // The form goes to standard error, so standard output stays empty for a caller that reads
    // results. Pieces of the form are searched for, not the whole of it, so the long list of
    // languages need not be repeated here.
    EXPECT_TRUE(Contains(first.err, shown)) << shown << "\nin:\n" << first.err;
  }
  const std::string stored =
      std::string("[tessaly_com]\n") + Ini(settings::kDescFileNameKey, "%filename% info.html") +
      Ini(settings::kForceLanguageKey, "de-DE") + Ini(settings::kPromptForFilesKey, "1") +
      Ini(settings::kPromptForLanguageKey, "1");
  // The stored file is compared byte for byte, which pins the section, the order of the keys and
  // the line ends. The language is stored by its name, de-DE, and not by the number 6 that was
  // typed.
  EXPECT_EQ(ReadFile(OptionsFile()), stored);

  // From standard input, Enter keeps each value: the form shows what was
  // stored, and the reply stores it unchanged.
  const Outcome second = Run({"options"}, "\n\n\n\n\n");
  EXPECT_EQ(second.status, 0);
  for (const char* shown :
       {"prompt: [x] Prompt for files", "  *  6) de-DE\n", "promptlng: [x] Prompt for language\n",
        "descname: [%filename% info.html]\n"}) {
    EXPECT_TRUE(Contains(second.err, shown)) << shown << "\nin:\n" << second.err;
  }
  EXPECT_EQ(ReadFile(OptionsFile()), stored);
}

TEST_F(TessalyHostTest, AnOptionsFileKeepsItsCommentsItsModeAndItsSymlink) {
  fs::create_directories(dir_ / "real");
  const fs::path real = dir_ / "real" / "tessaly.ini";
  WriteFile(real,
            "; kept by hand\r\n[other plug-in]\r\nColour = blue \r\n\r\n[tessaly_com]\r\n"
            "# the files prompt\r\n  " +
                Ini(settings::kPromptForFilesKey, "0", "\r\n") + "UnknownKey=x\r\n");
  // The mode is narrowed to read and write for the owner, and the check after the run expects the
  // same. A rewrite that made a new file with default rights would usually differ from it.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(OptionsFile().parent_path());
  // The link's target is relative and so is resolved from the folder of the link,
  // config/tessaly-host: two steps up lead to dir_, and from there to real/tessaly.ini. Writing
  // has to follow the link, or the link would be replaced by a plain file.
  fs::create_symlink("../../real/tessaly.ini", OptionsFile());

  const Outcome outcome = Run({"options"}, "1\n\n\n\n\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(fs::is_symlink(OptionsFile()));
  // The mask keeps the nine read, write and execute bits, so other mode bits do not enter the
  // comparison.
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // One character of the original may differ, the 0 that became 1. The comment, the other section
  // with its odd blanks, the two blanks before the key and the unknown key have to survive. Keys
  // that were not there are added at the end of the section, with CR LF because the file uses it.
  EXPECT_EQ(ReadFile(real),
            "; kept by hand\r\n[other plug-in]\r\nColour = blue \r\n\r\n[tessaly_com]\r\n"
            "# the files prompt\r\n  " +
                Ini(settings::kPromptForFilesKey, "1", "\r\n") + "UnknownKey=x\r\n" +
                Ini(settings::kDescFileNameKey, "", "\r\n") +
                Ini(settings::kForceLanguageKey, "", "\r\n") +
                Ini(settings::kPromptForLanguageKey, "0", "\r\n"));
  // Nothing is left beside it.
  size_t files = 0;
  // The folder should hold the options file and nothing more, so a temporary file left over from
  // replacing it would raise the count to two.
  for (const auto& entry : fs::directory_iterator(dir_ / "real")) files += entry.exists() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

// The answers are used as follows: 0 for prompt, 34 for the custom language, an empty line for its
// name, 0 for promptlng and an empty line for descname. The reply is then refused, the form starts
// over, and its first question meets the end of the input, which counts as cancelling.
TEST_F(TessalyHostTest, AnEmptyCustomLanguageShowsTheErrorBoxAndTheFormAgain) {
  // <custom> with an empty edit box; then the answers end, which cancels.
  const Outcome outcome = Run({"options"}, "0\n34\n\n0\n\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  // The box has to come after the last question of the form and directly before the form's title
  // is shown again. This shows that the name is checked when the whole reply is in, and not when
  // the empty name is entered.
  const std::string box =
      "descname (text, - for none) []: \n"
      "== Error ==\nPlease enter custom language name!\n"
      "== Settings for tessaly_com plugin: ==\n";
  EXPECT_TRUE(Contains(outcome.err, box)) << outcome.err;
  EXPECT_TRUE(EndsWith(outcome.err,
                       "\nprompt (0 or 1) [0]: \n(cancelled)\n"
                       "tessaly-host: the settings form was cancelled\n"))
      << outcome.err;
  // What the rejected answer had already stored stays; nothing else is.
  EXPECT_EQ(ReadFile(OptionsFile()), "[tessaly_com]\n" + Ini(settings::kPromptForFilesKey, "0"));
}

TEST_F(TessalyHostTest, ACancelledFormWritesNoOptionsFile) {
  // An empty input ends at the first question. In contrast to the test above, no reply was ever
  // given, so nothing was stored and no file is made.
  const Outcome outcome = Run({"options"}, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(EndsWith(outcome.err,
                       "template)\nprompt (0 or 1) [0]: \n(cancelled)\n"
                       "tessaly-host: the settings form was cancelled\n"))
      << outcome.err;
  EXPECT_FALSE(fs::exists(OptionsFile()));
}

// The three rows are the ways to find the folder: an absolute XDG_CONFIG_HOME is used directly,
// and otherwise the folder is .config below HOME, be the variable relative or unset. Each row uses
// a folder of its own, so a file written by one row cannot satisfy another.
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
    // The environment prepared by SetUp is replaced here, so the row alone decides where the
    // options go. Words beginning with -u must come before the assignments, since env(1) takes its
    // options first.
    environment_ = entry.environment;
    const Outcome outcome = Run({"options"}, "1\n\n\n\n\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(Contains(ReadFile(entry.file), Ini(settings::kPromptForFilesKey, "1")));
  }
  // The tool runs with dir_ as its current folder, so a relative value that was used after all
  // would have made its folder here.
  EXPECT_FALSE(fs::exists(dir_ / "relative"));
}

// Without HOME or XDG_CONFIG_HOME there is nowhere to keep what the settings
// form changed: the run says so and fails.
TEST_F(TessalyHostTest, OptionsWithNowhereToLiveAreNotKeptAndTheRunFails) {
  // Both variables are removed, not set to an empty text. Run still takes its files from dir_, so
  // the rest of the test is not affected by it.
  environment_ = "-u XDG_CONFIG_HOME -u HOME";
  const Outcome outcome = Run({"options"}, "1\n\n\n\n\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(Contains(outcome.err,
                       "\ntessaly-host: the options are not kept: no --options and no HOME or "
                       "XDG_CONFIG_HOME\n"))
      << outcome.err;
}

// ---- the language dialog during resolve ----

TEST_F(TessalyHostTest, PromptForLanguageAsksWithTheTerminalForm) {
  // The file begins with a comment and an empty line and has its key indented, so this also shows
  // that resolve reads an options file in the form a user may have given it.
  StoreOptions("; kept by hand\n\n[tessaly_com]\n  " + Ini(settings::kPromptForLanguageKey, "1"));
  const std::string dialog =
      "== Language select dialog ==\n"
      "Select language:\n"
      "lngname:\n"
      "  * 1) en-us\n"
      "    2) de-de\n"
      "    3) fr-fr\n"
      "lngname (1-3) [1]: ";
  // Input "3" picks French, the third language offered. An empty line keeps the one marked, which
  // is number 1, and the end of the input cancels. The answer appears behind the question in the
  // expected text although the input is a pipe, which by itself echoes nothing.
  const struct {
    std::string input;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"3\n", 0, kFile1001French, dialog + "3\n"},
      {"\n", 0, kFile1001, dialog + "\n"},
      {"", 1, "", dialog + "\n(cancelled)\n" + NoteFor(kLink1001) + ": a form was cancelled"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.input);
    const Outcome outcome = Run({"resolve", kLink1001}, entry.input);
    EXPECT_EQ(outcome.status, entry.status);
    EXPECT_EQ(outcome.out, entry.out);
    // The expected text is matched as a prefix, as the cancelled row continues with the rest of
    // its note. In all three rows the dialog comes first on standard error.
    EXPECT_EQ(outcome.err.rfind(entry.err, 0), 0u) << outcome.err;
  }
  // The page of one language never asks.
  EXPECT_EQ(Run({"resolve", kLink1003}).out, kFile1003);
}

// ---- complete ----

TEST_F(TessalyHostTest, CompleteWritesTheInformationFileBesideTheDownload) {
  // The template puts ".info.html" behind the name of the saved file. For "setup file.exe" in dl
  // that gives "setup file.exe.info.html" in the same folder. The blank in the name is intended:
  // it has to pass unharmed through the arguments and the template.
  StoreOptions("[tessaly_com]\n" + Ini(settings::kDescFileNameKey, "%filename%.info.html"));
  fs::create_directories(dir_ / "dl");
  const std::string saved = (dir_ / "dl" / "setup file.exe").string();
  const std::string information =
      "Additional information: " + SectionOf("details-1001.html") + kLink1001;
  // The first two rows reach the same result in different ways: the complete subcommand with link,
  // key and saved file, and resolve with --complete. The expected text is built from the fixture
  // page by SectionOf, with the link appended.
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
    // The file of the previous row has the same name, so it is deleted first. Otherwise a run that
    // wrote nothing would still find the old file and pass.
    fs::remove(dir_ / "dl" / "setup file.exe.info.html");
    const Outcome outcome = Run(entry.arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, entry.out);
    // The existence is asserted apart from the content, because ReadFile gives an empty text for a
    // file that cannot be opened, and an empty text is just what the third row expects.
    ASSERT_TRUE(fs::exists(dir_ / "dl" / "setup file.exe.info.html"));
    EXPECT_EQ(ReadFile(dir_ / "dl" / "setup file.exe.info.html"), entry.content);
  }
}

TEST_F(TessalyHostTest, CompleteWithoutAFileOrAFolderFails) {
  StoreOptions("[tessaly_com]\n" + Ini(settings::kDescFileNameKey, "%filename%.info.html"));
  // A missing page gives no file to complete.
  const Outcome missing = Run({"resolve", "--complete", "saved.exe", kLink1004});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "%notfound%\n");
  // One line means that the usual note on the unresolved link is all that is said, without a
  // second message about the file that was not completed.
  EXPECT_EQ(LineCount(missing.err), 1u) << missing.err;
  EXPECT_FALSE(fs::exists(dir_ / "saved.exe.info.html"));

  // The folder of the saved file does not exist: the write fails, and says so.
  const Outcome unwritable = Run({"complete", kLink1001, "key", "no/such/folder/a.exe"});
  // Resolving worked in this run, and the status is 1 because of the write alone. The message
  // names the path as the user gave it, relative and with the template's ending added.
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(
      unwritable.err,
      "tessaly-host: cannot write no/such/folder/a.exe.info.html: No such file or directory\n");
}

// ---- about, help, version ----

TEST_F(TessalyHostTest, AboutShowsTheAboutBoxOnStandardError) {
  const Outcome outcome = Run({"about"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.rfind("== About ==\nPlugin tessaly v 1.6\n", 0), 0u) << outcome.err;
  // The box ends after three lines. The first two are compared above; of the third, which may
  // differ, only its presence is required.
  EXPECT_EQ(LineCount(outcome.err), 3u);
}

TEST_F(TessalyHostTest, HelpForTheToolAndForEachSubcommand) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  } cases[] = {
      {{"--help"},
       {"Usage: tessaly-host", "resolve", "complete", "options", "about",
        // a paragraph right behind a table, with no blank line between
        "edit box    the text; - for an empty text\n  An empty line keeps",
        "Exit status:\n  0   every link gave",
        "\n  3   some link gave none only because a fetch failed in a way that may pass"},
       {"--connect-to"}},
      {{"help"}, {"Usage: tessaly-host", "Subcommands:"}, {}},
      {{"help", "resolve"},
       {"Usage: tessaly-host resolve [OPTIONS] [LINK...]", "--connect-to", "--cacert", "--json",
        "--record", "-v,--verbose", "edit box"},
       {}},
      {{"resolve", "--help"}, {"Usage: tessaly-host resolve [OPTIONS] [LINK...]"}, {}},
      {{"complete", "-h"}, {"Usage: tessaly-host complete [OPTIONS] LINK KEY SAVED-FILE"}, {}},
      {{"help", "about"}, {"Usage: tessaly-host about", "--plugin"}, {"--http", "--work-dir"}},
      {{"options", "--help"}, {"--answers", "--options"}, {"--http", "--debug"}},
  };
  // Help that was asked for is a result and not an error, so it goes to standard output with
  // status 0. The column not_shown holds options that do not belong to the subcommand, or to the
  // general help, and would show that too much was listed.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.arguments[0] + " " + entry.arguments.back());
    const Outcome outcome = Run(entry.arguments);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    for (const std::string& text : entry.shown) EXPECT_TRUE(Contains(outcome.out, text)) << text;
    for (const std::string& text : entry.not_shown) {
      EXPECT_FALSE(Contains(outcome.out, text)) << text;
    }
  }
  // --record's help names every header whose value a recording leaves out.
  const Outcome record = Run({"help", "resolve"});
  // The description of one option is cut out: from "--record" to the next line that begins an
  // option with two dashes. If --record were the last of them, find would give npos and the rest
  // of the text would be taken. Without --record in the help, substr would throw and so fail the
  // test.
  const std::string help = record.out.substr(record.out.find("--record"));
  const std::string said = help.substr(0, help.find("\n  --"));
  for (const char* header : headers::kSecretHeaders) {
    // The blank in front keeps a short name from being found inside a longer one: " Cookie" does
    // not occur in " Set-Cookie". The three endings accepted below are those of a sentence that
    // lists names: a comma, "and", or the word "replaced" after the last one.
    const std::string word = std::string(" ") + header;
    EXPECT_TRUE(Contains(said, word + ",") || Contains(said, word + " and ") ||
                Contains(said, word + " replaced"))
        << header << " in: " << said;
  }
}

TEST_F(TessalyHostTest, VersionNamesTheFeaturesBuiltIn) {
  const Outcome outcome = Run({"--version"});
  EXPECT_EQ(outcome.status, 0);
  // The expected text stops after "libcurl " because the version behind it depends on the machine.
  // It is compared as a prefix for that reason.
  const std::string http = TESSALY_HOST_HAS_HTTP ? "http: yes, libcurl " : "http: no";
  EXPECT_EQ(outcome.out.rfind(std::string("tessaly-host ") + TESSALY_VERSION + "\n" + http, 0), 0u)
      << outcome.out;
}

// ---- the manual page, the bash completion and the README against the help ----

// One option as `tessaly-host help SUBCOMMAND` lists it.
struct ListedOption {
  std::vector<std::string> names;  // "-v", "--verbose"
  std::string description;
};

// Runs of blanks, tabs and line feeds shrink to one blank, and those at the start are dropped. One
// at the end is kept: " a \n b " becomes "a b ". This lets a description be found in a page that
// breaks its lines at other places.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : c;
  }
  return out;
}

bool IsOptionByte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The options a text names: "--name" and "-x" words, wherever they begin.
std::vector<std::string> OptionsNamedIn(const std::string& text) {
  std::vector<std::string> names;
  for (size_t at = 0; at < text.size(); ++at) {
    // A dash inside a word does not begin an option: in "well-known" the byte before it is a
    // letter. Capitals do not count as such a byte, since IsOptionByte accepts lower-case letters,
    // digits and the dash.
    if (text[at] != '-' || (at > 0 && IsOptionByte(text[at - 1]))) continue;
    // The index of the first letter is two behind the start for "--name" and one behind it for
    // "-x". The next line drops what has no lower-case letter there, such as "--" by itself or
    // "-1".
    const size_t letter = at + 1 < text.size() && text[at + 1] == '-' ? at + 2 : at + 1;
    if (letter >= text.size() || text[letter] < 'a' || text[letter] > 'z') continue;
    size_t end = letter;
    while (end < text.size() && IsOptionByte(text[end])) ++end;
    names.push_back(text.substr(at, end - at));
    // The scan continues behind the name. The byte at end is skipped by the loop's increment,
    // which loses nothing, as it is not an option byte and so not a dash. In "-v,--verbose" the
    // first name ends at the comma and the second is found directly after it.
    at = end;
  }
  return names;
}

class TessalyHostDocsTest : public TessalyHostTest {
 protected:
  // This list drives the checks of the manual page and the README. A subcommand that is added to
  // the tool has to be added here too, or its options count as unknown in the README.
  const std::vector<std::string> kSubcommands = {"resolve",  "diagnose", "check",
                                                 "complete", "options",  "about"};
  const fs::path kManualPage = fs::path(TESSALY_BUILD_DIR) / "share/man/man1/tessaly-host.1";

  // The options that the help of `subcommand` lists, -h,--help left out: one
  // a line, the description in the column CLI11 gives it, on the option's
  // line or, when that is full, on the next.
  std::vector<ListedOption> ListedOptions(const std::string& subcommand) {
    constexpr size_t kColumn = 30;
    const std::vector<std::string> lines = Lines(Run({"help", subcommand}).out);
    std::vector<ListedOption> options;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // An option's line starts with two blanks and a dash. Headings, paragraphs and the continued
      // descriptions do not, so they are passed over.
      if (line.rfind("  -", 0) != 0 || line.rfind("  -h,--help", 0) == 0) continue;
      ListedOption option;
      // The names run from column 2 to the next blank and are split at the commas: "
      // -v,--verbose" followed by its text gives "-v" and "--verbose". If nothing follows the
      // names, find gives npos and the rest of the line is taken.
      std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
      for (std::string name; std::getline(names, name, ',');) option.names.push_back(name);
      // A following line that starts with thirty blanks carries the description, and the text is
      // then read from there. Otherwise the option's own line is used, and a line too short to
      // reach the column gives an empty description.
      const bool next_line =
          i + 1 < lines.size() && lines[i + 1].rfind(std::string(kColumn, ' '), 0) == 0;
      const std::string& text = next_line ? lines[i + 1] : line;
      option.description = text.size() > kColumn ? text.substr(kColumn) : "";
      options.push_back(option);
    }
    return options;
  }
};

TEST_F(TessalyHostDocsTest, TheManualPageDescribesEachOptionWhereItsSubcommandsAre) {
  // As man(1) shows it in a UTF-8 locale, on lines too long to break, and
  // without a warning.
  const Outcome shown =
      Run({"-man", "-Tutf8", "-P-cbou", "-rLL=5000n", "-rHY=0", "-ww", kManualPage.string()}, "",
          TESSALY_GROFF_PROGRAM);
  // The page is rendered by groff through the same Run, with the program named as its third
  // argument. A failed rendering would leave nothing to compare, so the test stops here. Warnings
  // would appear on standard error, which is why that has to be empty.
  ASSERT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err, "");
  const std::string page = Collapsed(shown.out);
  // The group of options each option is listed in: "Every subcommand", or
  // the subcommands that take it.
  std::map<std::string, std::string> group_of;  // by the option's names, as the page tags it
  std::string group;
  for (const std::string& line : Lines(shown.out)) {
    // The layout of the rendered page is used as its structure: exactly three blanks before the
    // text mark a group heading, and seven blanks with a dash mark an option. The tag ends at the
    // first pair of blanks, where the description may begin. Each tag is filed under the last
    // heading seen.
    if (line.size() > 3 && line.rfind("   ", 0) == 0 && line[3] != ' ') group = line.substr(3);
    if (line.rfind("       -", 0) == 0) group_of[line.substr(7, line.find("  ", 7) - 7)] = group;
  }
  for (const std::string& subcommand : kSubcommands) {
    SCOPED_TRACE(subcommand);
    EXPECT_TRUE(Contains(page, "tessaly-host " + subcommand + " ")) << "synopsis";
    const std::vector<ListedOption> options = ListedOptions(subcommand);
    ASSERT_FALSE(options.empty());
    for (const ListedOption& option : options) {
      SCOPED_TRACE(option.names.back());
      std::string tag;
      // The names are joined as the page writes them, so "-v" and "--verbose" become "-v,
      // --verbose".
      for (const std::string& name : option.names) tag += (tag.empty() ? "" : ", ") + name;
      std::string found_group;
      for (const auto& tagged : group_of) {
        // A tag on the page may go on with the name of the option's argument, so the option's
        // names followed by a blank are accepted as well as an exact match. The blank keeps an
        // option from matching a longer one that begins with the same letters.
        if (tagged.first == tag || tagged.first.rfind(tag + " ", 0) == 0)
          found_group = tagged.second;
      }
      ASSERT_NE(found_group, "") << "not on the page";
      EXPECT_TRUE(found_group == "Every subcommand" ||
                  Contains(", " + found_group + ",", ", " + subcommand + ","))
          << found_group;
      // The first letter becomes a capital, "With --http: " may come first.
      EXPECT_TRUE(Contains(page, option.description.substr(1))) << option.description;
    }
  }
  for (const char* section : {"EXIT STATUS", "FORMS", "OUTPUT", "ENVIRONMENT", "FILES", "EXAMPLES",
                              "THE WINDOWS BUILD", "SEE ALSO"}) {
    // The headings are looked for in the rendered text and not in the collapsed one, because they
    // have to stand alone on a line without indentation.
    EXPECT_TRUE(Contains(shown.out, std::string("\n") + section + "\n")) << section;
  }
}

TEST_F(TessalyHostDocsTest, TheReadmeNamesOnlyWhatTheToolTakes) {
  const std::string readme = ReadFile(fs::path(TESSALY_SOURCE_DIR) / "README.md");
  const size_t begin = readme.find("\n## tessaly-host\n");
  ASSERT_NE(begin, std::string::npos);
  // The section ends at the next heading of the same level. If it is the last one, find gives npos
  // and the length reaches to the end of the file. Starting one behind begin keeps the search from
  // finding this heading again.
  const std::string section = readme.substr(begin, readme.find("\n## ", begin + 1) - begin);
  std::map<std::string, std::set<std::string>> taken;  // option -> the subcommands taking it
  for (const std::string& subcommand : kSubcommands) {
    for (const ListedOption& option : ListedOptions(subcommand)) {
      for (const std::string& name : option.names) taken[name].insert(subcommand);
    }
  }
  // The synopsis lines: each option with a subcommand that takes it.
  size_t synopsis_lines = 0;
  for (const std::string& line : Lines(section)) {
    std::istringstream words(line);
    std::string program, subcommand;
    // The streams of words are read in the condition, so a line with the tool's name but no
    // further word is passed over. The second word is taken for the subcommand, which is why an
    // example has to name it directly behind the tool.
    if (line.rfind("    tessaly-host ", 0) != 0 || !(words >> program >> subcommand)) continue;
    ++synopsis_lines;
    for (std::string word; words >> word;) {
      // The brackets that mark optional parts are removed from the word, so "[--json]" is looked
      // up as "--json". What does not start with a dash after that is an argument and is not
      // checked.
      word.erase(std::remove(word.begin(), word.end(), '['), word.end());
      word.erase(std::remove(word.begin(), word.end(), ']'), word.end());
      if (word.rfind("-", 0) != 0) continue;
      // Looking up an option that no subcommand lists adds an empty set and gives a count of 0, so
      // the failure names the word and the test goes on to the next.
      EXPECT_EQ(taken[word].count(subcommand), 1u) << subcommand << " " << word;
    }
  }
  // If the README changed its layout, the loop might match no line and pass without checking
  // anything. This makes sure that it looked at one at least.
  EXPECT_GT(synopsis_lines, 0u);
  // Every option the text names is one of the tool's (in an example, what
  // follows the tool's name).
  for (std::string line : Lines(section)) {
    if (line.rfind("    ", 0) == 0) {
      const size_t tool = line.find("tessaly-host ");
      // In an indented example the text before the tool's name is dropped, since another program's
      // options may stand there. An indented line without the tool is emptied. The loop takes each
      // line by value because it is cut here.
      line = tool == std::string::npos ? "" : line.substr(tool);
    }
    for (const std::string& name : OptionsNamedIn(line)) {
      // These two are accepted apart from the table: ListedOptions leaves the help option out, and
      // --version belongs to the tool and not to a subcommand.
      const bool tool_wide = name == "--help" || name == "--version";
      EXPECT_TRUE(tool_wide || !taken[name].empty()) << name;
    }
  }
  // The exit statuses, those that --help lists.
  std::vector<std::string> readme_statuses, help_statuses;
  bool in_table = false;
  for (const std::string& line : Lines(section)) {
    if (line == "| exit status | when |") in_table = true;
    if (in_table && line.empty()) in_table = false;
    // A row of the table starts with a bar and a blank, so its status begins at index 2. The
    // heading and the line of dashes under it have no digit there and are passed over by the same
    // test.
    if (in_table && line.size() > 4 && line[2] >= '0' && line[2] <= '9') {
      readme_statuses.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  const std::string help = Run({"--help"}).out;
  bool in_section = false;
  for (const std::string& line : Lines(help)) {
    if (line == "Exit status:") in_section = true;
    if (in_section && line.empty()) in_section = false;
    if (in_section && line.size() > 2 && line[2] >= '0' && line[2] <= '9') {
      help_statuses.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  EXPECT_EQ(readme_statuses, help_statuses);
  // The equality above would also hold for two empty lists, if neither table were found. Comparing
  // one of them with the known statuses rules that out.
  EXPECT_EQ(help_statuses, (std::vector<std::string>{"0", "1", "2", "3", "4"}));

  // The defaults it states.
  const size_t host_version = section.find("`--host-version N`");
  ASSERT_NE(host_version, std::string::npos);
  const size_t stated = section.find("(default ", host_version);
  ASSERT_NE(stated, std::string::npos);
  // The 9 is the length of "(default ", so the cut starts at the value and ends before the closing
  // bracket. The search began at the option's own entry, so it is the first default stated from
  // there on.
  EXPECT_EQ(section.substr(stated + 9, section.find(')', stated) - stated - 9),
            kDefaultHostVersion);
}

// ---- usage errors and inputs that cannot be read ----

TEST_F(TessalyHostTest, UsageErrorsSayWhatIsWrongInOneLineAndWriteNothing) {
  WriteFile(dir_ / "not-a-module.so", "this is no shared object\n");
  WriteFile(dir_ / "bad-manifest.txt", "url https://www.tessaly.com/\nredirect elsewhere\n");
  WriteFile(dir_ / "folder-page.txt", "url https://www.tessaly.com/\npage .\n");
  WriteFile(dir_ / "bad.ini", "[tessaly_com]\nno equals sign here\n");
  WriteFile(dir_ / "answers.txt", "1\n\n\n\n\n");
  WriteFile(dir_ / "links.txt", kLink1003 + "\n");
  WriteFile(dir_ / "no-links.txt", "# none yet\n\n");
  // The folder serves two purposes in the rows below: it is not empty, which --record refuses, and
  // it is a folder where a file is expected.
  fs::create_directories(dir_ / "full");
  WriteFile(dir_ / "full" / "page.html", "x");
  const std::vector<std::string> resolve = {"resolve", "--work-dir", "work"};
  auto with = [&](std::vector<std::string> more) {
    // The extra options are placed between "--work-dir work" and the link. Thus an error row also
    // gives a work folder and a valid link, and the check that no such folder exists shows that
    // the run ended before it began its work.
    std::vector<std::string> arguments = resolve;
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(kLink1001);
    return arguments;
  };
  // Usage errors exit 2, with a pointer to the help that tells the usage; a
  // named file that cannot be read, or holds what it should not, exits 1.
  // Both before anything is loaded or written.
  const struct {
    // The status has a default of 2, which covers the usage errors. Rows about the content or kind
    // of a named file state 1 as their third value.
    std::vector<std::string> arguments;
    std::string message;
    int status = 2;
  } cases[] = {
      {{"frobnicate", kLink1001}, "unknown subcommand frobnicate (see tessaly-host help)"},
      {{}, "no subcommand"},
      {{"resolve"}, "LINK is required"},
      {{"complete", kLink1001, "key"}, "SAVED-FILE is required"},
      {{"help", "frob"}, "no subcommand frob to help with"},
      {{"--frob", "resolve", kLink1001}, "unknown option --frob (see tessaly-host help)"},
      {{"--verbose", kLink1001}, "--verbose goes after the subcommand"},
      {{"--debug", "options"}, "--debug does not apply to options"},
      {with({"--frob"}), "unknown option --frob (see tessaly-host help resolve)"},
      {{"resolve", "--work-dir", "work", "--plugin"}, "--plugin: 1 required PATH missing"},
      // Options that do not apply to the subcommand.
      {{"about", "--http", "--work-dir", "work"}, "--http does not apply to about"},
      {{"options", "--debug"}, "--debug does not apply to options (see tessaly-host help options)"},
      {{"about", "extra"}, "about takes no argument extra (see tessaly-host help about)"},
      {with({"--host-version", "new"}), "--host-version: takes a whole number, not \"new\""},
      {with({"--timeout", "5"}), "--timeout requires --http"},
      {with({"--http", "--site", "bad-manifest.txt"}), "--http excludes --site"},
      {with({"--http", "--connect-to", "a:b:c:d"}),
       "--connect-to: takes HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT, not \"a:b:c:d\""},
      {with({"--http", "--connect-to", "www.tessaly.com:443:127.0.0.1"}), "not \"www.tessaly"},
      {with({"--http", "--connect-to", ":::"}),
       "--connect-to: takes HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT, not \":::\": it needs a "
       "CONNECT-TO-HOST, a CONNECT-TO-PORT or both"},
      {with({"--record", "full"}), "--record: is not empty"},
      {{"resolve", "--complete", "a.exe", kLink1001, kLink1003},
       "resolve --complete takes exactly one LINK"},
      {{"resolve", "--complete", "a.exe", "-a", "links.txt", kLink1001},
       "resolve --complete takes exactly one LINK, and no --batch-file"},
      {{"resolve", "-a", "-", "-a", "-"}, "--batch-file - may be given once"},
      // An empty link, and a folder or no name as the file a download was saved as.
      {{"resolve", ""}, "LINK is empty"},
      {{"resolve", kLink1001, ""}, "LINK 2 is empty"},
      {{"complete", "", "key", "a.exe"}, "LINK is empty"},
      {{"complete", kLink1001, "key", "/tmp"}, "SAVED-FILE: is a folder, not a file"},
      {{"complete", kLink1001, "key", "dl/"}, "SAVED-FILE: is a folder, not a file"},
      {{"complete", kLink1001, "key", ""}, "SAVED-FILE: needs a file name"},
      {with({"--complete", "full"}), "--complete: is a folder, not a file"},
      // The options of retries, time limits, cookies and the streams.
      {with({"--retry", "1"}), "--retry requires --http"},
      {with({"--http", "--retry", "many"}), "--retry: takes a whole number from 0 to 100"},
      {with({"--http", "--retry", "101"}), "--retry: takes a whole number from 0 to 100"},
      {with({"--http", "--connect-timeout", "0"}),
       "--connect-timeout: takes a whole number of seconds from 1 to 86400"},
      {with({"--cookies", "cookies.txt"}), "--cookies requires --http"},
      {with({"--http", "--cookie-jar", "full"}), "--cookie-jar: is a folder, not a file"},
      {with({"-q", "-v"}), "excludes"},
      // What the named files hold, or are.
      {with({"--plugin", "not-a-module.so"}), "cannot load the plug-in module", 1},
      // The loader's own words.
      {with({"--plugin", "not-a-module.so"}), "not-a-module.so: file too short", 1},
      {with({"--http", "--cookies", "missing.txt"}),
       "cannot read the cookies file missing.txt: no such file", 1},
      {with({"--http", "--cookies", "full"}), "cannot read the cookies file full: a folder", 1},
      {{"resolve", "-a", "missing.txt"}, "cannot read the links of missing.txt: no such file", 1},
      {{"resolve", "-a", "no-links.txt"}, "no link to resolve: the batch files hold none", 1},
      {with({"--site", "bad-manifest.txt"}), "bad-manifest.txt:2: unknown directive \"redirect\"",
       1},
      {with({"--site", "folder-page.txt"}), "folder-page.txt:2: cannot read the page file", 1},
      {with({"--site", "full"}), "full: cannot read the site manifest: a folder, not a file", 1},
      {with({"--answers", "missing.txt"}), "cannot read the answers file missing.txt: no such file",
       1},
      {with({"--answers", "/dev/zero"}), "/dev/zero: a device, pipe or socket, not a file", 1},
      {with({"--options", "bad.ini"}), "bad.ini: line 2: neither [section] nor key=value", 1},
      {with({"--options", "full"}), "full: cannot read the options file: a folder, not a file", 1},
      {with({"--options", "/dev/full"}), "/dev/full: cannot read the options file: a device", 1},
  };
  for (const auto& entry : cases) {
    std::string shown;
    for (const std::string& argument : entry.arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    // The input holds a full set of answers for the settings form. If a wrong command line were
    // accepted, the form would be answered and an options file stored, which the check below would
    // notice; without input the form would merely be cancelled.
    const Outcome outcome = Run(entry.arguments, "1\n\n\n\n\n");
    EXPECT_EQ(outcome.status, entry.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("tessaly-host: ", 0), 0u) << outcome.err;
    EXPECT_TRUE(Contains(outcome.err, entry.message)) << outcome.err;
    // One line is the whole message: neither the usage text nor a second error may follow. The
    // pointer to the help is part of that same line in the rows that expect it.
    EXPECT_EQ(LineCount(outcome.err), 1u) << outcome.err;
    EXPECT_FALSE(Contains(outcome.err, "s3cr3t")) << outcome.err;
    // These two checks stand for "nothing is written": no stored options and no work folder. As no
    // row is meant to make either, nothing has to be cleaned up between the rows.
    EXPECT_FALSE(fs::exists(OptionsFile()));
    EXPECT_FALSE(fs::exists(dir_ / "work"));
  }
}

// ---- lists of links ----

TEST_F(TessalyHostTest, BatchFilesAddTheirLinksAfterTheCommandLines) {
  WriteFile(dir_ / "links.txt",
            "# the first list\n\n  " + kLink1003 + "  \r\n#" + kLink1004 + "\n" + kDirectLink);
  // The batch file is named before the link and yet the link comes first in the results. The file
  // itself holds the awkward forms: a comment, an empty line, blanks around a link, CR LF, a link
  // that is commented out, and a last line without a line feed.
  const Outcome listed = Run({"resolve", "--json", "-a", "links.txt", kLink1001});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::vector<std::string> objects = Lines(listed.out);
  ASSERT_EQ(objects.size(), 3u) << listed.out;
  const std::string expected[] = {kLink1001, kLink1003, kDirectLink};
  for (size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json object = nlohmann::json::parse(objects[i]);
    EXPECT_EQ(object["link"], expected[i]);
    // The position counts through the whole list from 1, across the command line and the file: the
    // link of the command line has 1 and those of the file 2 and 3.
    EXPECT_EQ(object["position"], i + 1);
  }

  // From standard input, and from a pipe, after another list.
  const struct {
    std::vector<std::string> arguments;
    std::string input;
  } cases[] = {
      {{"resolve", "--batch-file", "-"}, kLink1001 + "\n" + kLink1003 + "\n"},
      {{"resolve", "-a", "-", kLink1001}, "\n" + kLink1003},
      // As a Windows editor saves a list: a byte order mark before the first
      // link; ";" starts a comment as "#" does.
      {{"resolve", "-a", "-"},
       "\xEF\xBB\xBF" + kLink1001 + "\r\n; " + kLink1004 + "\r\n  ;" + kLink1006 + "\r\n" +
           kLink1003},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.arguments.back());
    const Outcome outcome = Run(entry.arguments, entry.input);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The three rows give the list in different forms, but each comes to 1001 followed by 1003, so
    // one expected text serves them. In the last row the links 1004 and 1006 would add output or a
    // failure if they were not taken as comments.
    EXPECT_EQ(outcome.out, kFile1001 + kFile1003);
  }
  // The <( ) form needs bash, so bash is the program and the tool's command is its -c argument.
  // The tool's path and the link are quoted inside it, since Run quotes the whole argument once
  // more for the outer shell. The results show that two batch files are read in the order they are
  // named.
  const Outcome piped =
      Run({"-c", Quoted(kProgram) + " resolve -a links.txt -a <(echo " + Quoted(kLink1001) + ")"},
          "", TESSALY_BASH_PROGRAM);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, kFile1003 + kDirectLink + "|0\n" + kFile1001);
}

// ---- what cannot be written ----

TEST_F(TessalyHostTest, AFailedWriteIsAnErrorWithItsReasonAndAClosedPipeEndsQuietly) {
  // A file of the test's own that may not grow (a file size limit of 0, its
  // signal ignored) refuses each write as a full disk would, without
  // writing to a device.
  const std::string full = "tessaly-host: cannot write standard output: File too large\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"resolve", kLink1001},
        std::vector<std::string>{"resolve", "--json", kLink1002},
        std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"}}) {
    SCOPED_TRACE(arguments.back());
    // The command is quoted for the inner bash here, and Run then quotes the finished script for
    // the outer shell. Leaving one of the two out would break a path that holds blanks.
    std::string command = Quoted(kProgram);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    // Only the tool's own files are limited: its standard error goes through
    // a pipe to the test's.
    const Outcome outcome = Run({"-c", "(trap '' XFSZ && ulimit -f 0 && exec " + command +
                                           " >full.txt) 2>&1 | cat >&2; exit ${PIPESTATUS[0]}"},
                                "", TESSALY_BASH_PROGRAM);
    // An ignored signal stays ignored across exec, so the write beyond the limit fails with an
    // error in place of ending the process. PIPESTATUS[0] takes the status of the first part of
    // the pipeline, the tool's, since the plain status would be that of cat.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, full);
  }

  // A reader that has gone: no more is written, nothing is said. The pipe's
  // only reader (the read-write descriptor that opened it) closes before the
  // tool starts.
  const Outcome gone =
      Run({"-c", "mkfifo gone.fifo && exec 4<>gone.fifo 5>gone.fifo 4<&- && " + Quoted(kProgram) +
                     " resolve " + Quoted(kLink1002) + " " + Quoted(kLink1001) + " >&5"},
          "", TESSALY_BASH_PROGRAM);
  // Opening a FIFO for reading and writing does not wait for a partner, so the write end can be
  // opened after it and the first descriptor closed. The status is 1 and not the 141 a shell
  // reports after SIGPIPE, which shows that the tool ended by itself.
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "");

  // Files the run writes, in a folder that is not there: the user's name
  // first, then the folder, which is never made.
  const std::string nowhere = "no-such-folder/";
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{"options", "--options", nowhere + "options.ini"},
       "tessaly-host: cannot write the options file " + nowhere +
           "options.ini: its folder no-such-folder does not exist\n"},
      {{"resolve", "--record", nowhere + "recorded", kLink1001},
       "tessaly-host: cannot record into " + nowhere +
           "recorded: its folder no-such-folder does not exist\n"},
      {{"complete", kLink1001, "key", nowhere + "a.exe"},
       "tessaly-host: cannot write " + nowhere + "a.exe.info.html: No such file or directory\n"},
  };
  // With a description template stored, the row for complete has an information file to write and
  // can fail at it. The other rows do not depend on this: one names its own options file and one
  // fails at its recording folder.
  StoreOptions("[tessaly_com]\n" + Ini(settings::kDescFileNameKey, "%filename%.info.html"));
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.arguments[0]);
    const Outcome outcome = Run(entry.arguments, "1\n\n\n\n\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.err, entry.said)) << outcome.err;
    // A folder that the user named is not created on the way to the error, since a mistyped path
    // would otherwise leave folders behind.
    EXPECT_FALSE(fs::exists(dir_ / nowhere));
  }

  // Only the tool's own folder for the default options file is made (as
  // OptionsLiveInTheUsersConfigurationFolder shows); where it cannot be, the
  // options file is named first.
  WriteFile(dir_ / "afile", "");
  // XDG_CONFIG_HOME names a regular file here, so no folder can be made below it. The system's
  // reason is then "Not a directory", and the message gives the options file, the folder and the
  // reason in that order.
  environment_ = "XDG_CONFIG_HOME=" + Quoted((dir_ / "afile").string());
  const Outcome blocked = Run({"options"}, "1\n\n\n\n\n");
  const std::string folder = (dir_ / "afile" / "tessaly-host").string();
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(Contains(blocked.err, "tessaly-host: cannot write the options file " + folder +
                                        "/options.ini: cannot make its folder " + folder +
                                        ": Not a directory\n"))
      << blocked.err;
}

// ---- the options file by hand ----

TEST_F(TessalyHostTest, AnOptionsFileIsReadWithoutTheBlanksAroundItsValues) {
  // As a user edits it; the value in quotes keeps them.
  StoreOptions("[tessaly_com]\n" + std::string(settings::kForceLanguageKey) + " =  de-DE \t\n");
  // The value in the file has blanks before and after it and a tab behind. If they were kept, the
  // name would not match a language of the page and the German file would not be chosen.
  const Outcome german = Run({"resolve", kLink1001});
  EXPECT_EQ(german.status, 0) << german.err;
  EXPECT_EQ(german.out,
            "https://download.tessaly.com/download/7/3/A/73A1001E-DEU/setup%20file.exe|0\n");

  // A value whose blanks matter, or which is in quotes itself, is written in
  // quotes and read back as it was.
  for (const std::string& value :
       {std::string("  %filename% info.html "), std::string("\"x\""), std::string("\"")}) {
    SCOPED_TRACE(value);
    fs::remove(OptionsFile());
    // The value is the fifth answer, the one for descname, behind four empty lines. The file of
    // the previous value is deleted before it, so the form starts from its defaults and the stored
    // text comes from this answer alone.
    const Outcome first = Run({"options"}, "\n\n\n\n" + value + "\n");
    ASSERT_EQ(first.status, 0) << first.err;
    const Outcome second = Run({"options"}, "\n\n\n\n\n");
    EXPECT_EQ(second.status, 0) << second.err;
    // The form shows the value between brackets, so blanks at its ends can be seen and compared.
    // The second run answers with empty lines, which has to store the same value again.
    EXPECT_TRUE(Contains(second.err, "descname: [" + value + "]\n")) << second.err;
    const std::string stored = ReadFile(OptionsFile());
    // Quotes are added around the first two values, even though the second has its own: "x" is
    // stored with two marks on either side. A single mark is not a quoted text, having no partner,
    // and so is stored as it is; the size of 1 tells that case.
    EXPECT_TRUE(Contains(
        stored, Ini(settings::kDescFileNameKey, value.size() > 1 ? "\"" + value + "\"" : value)))
        << stored;
  }
}

TEST_F(TessalyHostTest, AnOptionsFileIsReadAsTheWindowsHostReadsItsProfile) {
  // As a Windows editor saves it, with a byte order mark, and with names in
  // any case: the plug-in reads the option, the form shows it, and choosing
  // another language changes that line, its spelling kept.
  const std::string mark = "\xEF\xBB\xBF";
  // These are the keys that neither stored file has. The form adds them behind the existing lines,
  // in this order and with their usual spelling.
  const std::string rest = Ini(settings::kDescFileNameKey, "") +
                           Ini(settings::kPromptForFilesKey, "0") +
                           Ini(settings::kPromptForLanguageKey, "0");
  const struct {
    std::string stored;
    std::string kept;
  } cases[] = {
      {mark + "[tessaly_com]\nforcelanguage=fr-FR\n",
       mark + "[tessaly_com]\nforcelanguage=de-DE\n" + rest},
      {"; by hand\n[TESSALY_COM]\nFORCELANGUAGE = fr-FR\n",
       "; by hand\n[TESSALY_COM]\nFORCELANGUAGE = de-DE\n" + rest},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.stored);
    StoreOptions(entry.stored);
    // The first run reads the option and changes nothing, so it shows that a key in another case,
    // behind a byte order mark, is found. The form that follows then works on the same file.
    const Outcome french = Run({"resolve", kLink1001});
    EXPECT_EQ(french.status, 0) << french.err;
    EXPECT_EQ(french.out, kFile1001French);
    const Outcome form = Run({"options"}, "\n6\n\n\n\n");
    EXPECT_EQ(form.status, 0) << form.err;
    EXPECT_TRUE(Contains(form.err, "  * 11) fr-FR\n")) << form.err;
    // The changed line keeps the case of its key and the blanks around the equals sign; the value
    // alone is new. A second line with the key in its usual spelling would mean that the existing
    // one was not recognised.
    EXPECT_EQ(ReadFile(OptionsFile()), entry.kept);
  }
}

// ---- an installed copy ----

TEST_F(TessalyHostTest, AnInstalledCopyFindsItsPartsWhereverItIsMoved) {
  const std::string install = Quoted(TESSALY_CMAKE_COMMAND) + " --install " +
                              Quoted(TESSALY_BUILD_DIR) + " --prefix " +
                              Quoted((dir_ / "prefix").string()) + " >install.log 2>&1";
  // The install command runs directly through the shell and not through Run, as it is not the
  // program tested and keeps its own log. The log is shown if it fails, since nothing further can
  // be checked then.
  ASSERT_EQ(std::system(("cd " + Quoted(dir_.string()) + " && " + install).c_str()), 0)
      << ReadFile(dir_ / "install.log");
  // Moved as a whole, it still finds everything relative to itself.
  fs::rename(dir_ / "prefix", dir_ / "moved");
  const fs::path prefix = dir_ / "moved";
  for (const char* part :
       {"bin/tessaly-host", "lib/tessaly-host/tessaly_com.so", "lib/tessaly-host/orveladdon.dll",
        "lib/tessaly-host/tarnwell.dll", "share/tessaly-host/site/manifest.txt",
        "share/tessaly-host/site/details-1001.html", "share/man/man1/tessaly-host.1",
        "share/bash-completion/completions/tessaly-host", "share/zsh/site-functions/_tessaly-host",
        "share/fish/vendor_completions.d/tessaly-host.fish"}) {
    // is_regular_file follows symbolic links, so a link that still pointed to the old prefix would
    // fail here after the move.
    EXPECT_TRUE(fs::is_regular_file(prefix / part)) << part;
  }
  fs::create_directories(dir_ / "elsewhere");
  const std::string program = (prefix / "bin" / "tessaly-host").string();
  // 1002 is listed by the list library, which the plug-in finds by name.
  const Outcome outcome = Run({"resolve", kLink1001, kLink1002}, "", program);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, kFile1001 + kFiles1002);
  EXPECT_EQ(outcome.err, "");
}

// ---- --http against servers on the loopback interface ----

struct Request {
  std::string host;  // without its port
  std::string target;
  std::string user_agent;
  std::string cookie;
  std::string head;  // the whole of it, as it came
};

struct Response {
  // The members are filled by position in the routes below, in the order status, headers, body,
  // delay. A new member therefore belongs at the end.
  std::string status;   // e.g. "200 OK"
  std::string headers;  // extra header lines, each ending in CR LF
  std::string body;
  int delay_ms = 0;  // before the body is sent
};

// A TLS session over a loopback connection, through memory buffers, so that
// every wait is a ReceiveWithin with its time limit.
struct TlsChannel {
  // For plain HTTP the ssl pointer stays null, and ServeOne takes this as the sign to use the
  // socket directly. The socket belongs to the caller and is closed by Serve, not here.
  platform::SocketHandle socket = platform::kNoSocket;
  SSL* ssl = nullptr;
  BIO* incoming = nullptr;  // owned by ssl
  BIO* outgoing = nullptr;  // owned by ssl
};

bool FlushTls(TlsChannel* channel) {
  char buffer[16384];
  int pending = 0;
  // What OpenSSL wants to send lies in the outgoing buffer until it is moved to the socket here.
  // Reading an empty memory buffer gives no positive count and ends the loop, so calling this with
  // nothing to send is a success.
  while ((pending = BIO_read(channel->outgoing, buffer, sizeof(buffer))) > 0) {
    if (!platform::SendAll(channel->socket, buffer, static_cast<size_t>(pending))) return false;
  }
  return true;
}

bool FeedTls(TlsChannel* channel) {
  char buffer[16384];
  // One receive is made, with a limit of two seconds, and its bytes are handed to OpenSSL. An
  // error, a closed connection and the end of the limit all give false, so a silent client cannot
  // hold the server for long.
  const long received = platform::ReceiveWithin(channel->socket, buffer, sizeof(buffer), 2000);
  if (received <= 0) return false;
  BIO_write(channel->incoming, buffer, static_cast<int>(received));
  return true;
}

// Runs `step` (an SSL call) until it no longer waits for the peer.
template <typename Step>
int DriveTls(TlsChannel* channel, Step step) {
  for (;;) {
    const int result = step();
    // The output is sent before the result is examined. During a handshake the step may both
    // produce a message and ask for input, and the peer will not answer a message that is still in
    // the buffer: both sides would wait until the time limit.
    if (!FlushTls(channel)) return -1;
    if (result > 0) return result;
    // Waiting for input is the one condition that is tried again, after FeedTls has brought new
    // bytes. Other errors end in -1, and so does a failed receive. Output needs no such case, as a
    // memory buffer grows with what is written to it.
    if (SSL_get_error(channel->ssl, result) != SSL_ERROR_WANT_READ || !FeedTls(channel)) {
      return -1;
    }
  }
}

// A small HTTP(S) server: one connection at a time, answers from `routes` by
// host and target, 404 with no body for the rest. It stops when told or after
// kServerLifetime, whichever comes first.
struct TestServer {
  // The test fills in routes and tls before StartServer, as the thread reads them afterwards.
  // While the thread runs, first and requests may be touched with the mutex held; after StopServer
  // has joined it, the tests read requests directly.
  platform::SocketHandle listener = platform::kNoSocket;
  uint16_t port = 0;
  SSL_CTX* tls = nullptr;  // HTTPS when set
  std::map<std::pair<std::string, std::string>, Response> routes;
  // Answers given before the route's, one a request, in order.
  std::map<std::pair<std::string, std::string>, std::deque<Response>> first;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<Request> requests;
  std::thread thread;
};

constexpr auto kServerLifetime = std::chrono::seconds(30);

// The value of header `name` in a request head; "" when it has none.
std::string HeaderValue(const std::string& head, const std::string& name) {
  // The line end in front of the name makes it match at the start of a line, so a name that is the
  // tail of another header is not found. The comparison minds case and expects one blank behind
  // the colon.
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return std::string();
  // The 4 stands for the CR LF before the name and the colon and blank behind it. For "Host", the
  // value starts eight bytes after the position found.
  const size_t begin = at + name.size() + 4;
  return head.substr(begin, head.find("\r\n", begin) - begin);
}

void ServeOne(TestServer* server, platform::SocketHandle connection) {
  TlsChannel channel;
  channel.socket = connection;
  if (server->tls != nullptr) {
    channel.ssl = SSL_new(server->tls);
    channel.incoming = BIO_new(BIO_s_mem());
    channel.outgoing = BIO_new(BIO_s_mem());
    // SSL_set_bio hands both buffers to the session, so SSL_free releases them too and they must
    // not be freed separately.
    SSL_set_bio(channel.ssl, channel.incoming, channel.outgoing);
    // A client that rejects the certificate breaks off here, before a request is stored. The HTTPS
    // tests rely on this when they expect no request from a run that failed its check.
    if (DriveTls(&channel, [&] { return SSL_accept(channel.ssl); }) <= 0) {
      SSL_free(channel.ssl);
      return;
    }
  }
  auto receive = [&](char* buffer, size_t size) -> long {
    if (channel.ssl == nullptr) return platform::ReceiveWithin(connection, buffer, size, 2000);
    return DriveTls(&channel,
                    [&] { return SSL_read(channel.ssl, buffer, static_cast<int>(size)); });
  };
  auto send = [&](const std::string& data) {
    if (channel.ssl == nullptr) return platform::SendAll(connection, data.data(), data.size());
    SSL_write(channel.ssl, data.data(), static_cast<int>(data.size()));
    return FlushTls(&channel);
  };

  std::string head;
  char buffer[4096];
  // Reading stops at the empty line that ends the head, or at 64 KiB. A body would not be read,
  // and the requests these tests cause need none. If the connection ends before the empty line, no
  // request is stored and no answer is sent.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const long received = receive(buffer, sizeof(buffer));
    if (received <= 0) break;
    head.append(buffer, static_cast<size_t>(received));
  }
  if (head.find("\r\n\r\n") != std::string::npos) {
    Request request;
    // The target is what stands between the first two blanks of the request line: "GET /a
    // HTTP/1.1" gives "/a". A client that talks to a proxy puts the whole address there, and it is
    // then used unchanged as the key of the route.
    const size_t first_blank = head.find(' ');
    request.target =
        head.substr(first_blank + 1, head.find(' ', first_blank + 1) - first_blank - 1);
    request.host = HeaderValue(head, "Host");
    // The port is dropped so that a route can be found by host name whichever port the client
    // names. Without a colon, find gives npos and the name is kept whole.
    request.host = request.host.substr(0, request.host.find(':'));
    request.user_agent = HeaderValue(head, "User-Agent");
    request.cookie = HeaderValue(head, "Cookie");
    request.head = head;
    Response response{"404 Not Found", "", "", 0};
    {
      // The lock covers the storing of the request and the choice of the answer, and it ends
      // before anything is sent. Otherwise a delayed answer would block a test that wants the list
      // of requests in the meantime.
      std::lock_guard<std::mutex> lock(server->mutex);
      server->requests.push_back(request);
      const auto route = server->routes.find({request.host, request.target});
      if (route != server->routes.end()) response = route->second;
      // Looking up the key creates an empty queue where there is none, which has no effect on the
      // answer. A waiting answer takes precedence over the route and is used up; once the queue is
      // empty, the route answers again.
      auto& before = server->first[{request.host, request.target}];
      if (!before.empty()) {
        response = before.front();
        before.pop_front();
      }
    }
    // The length and "Connection: close" are added to each answer, so the routes must not give
    // them again. Closing after one answer fits a server that takes one request from each
    // connection. The head goes out before the delay, so a client sees the status at once and then
    // waits for the body.
    send("HTTP/1.1 " + response.status + "\r\n" + response.headers + "Content-Length: " +
         std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n");
    if (response.delay_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(response.delay_ms));
    }
    send(response.body);
  }
  if (channel.ssl != nullptr) {
    // SSL_shutdown puts its closing message into the outgoing buffer, and it reaches the client
    // only through the flush. Serve closes the socket after this function returns, so the message
    // has to be sent here.
    SSL_shutdown(channel.ssl);
    FlushTls(&channel);
    SSL_free(channel.ssl);
  }
}

void Serve(TestServer* server) {
  const auto end = std::chrono::steady_clock::now() + kServerLifetime;
  while (!server->stop && std::chrono::steady_clock::now() < end) {
    // The wait is limited to a tenth of a second so that the loop can look at stop and at the time
    // again. A server that is told to stop therefore ends soon after, even if no client ever
    // connects.
    const platform::SocketHandle connection = platform::AcceptWithin(server->listener, 100);
    if (connection == platform::kNoSocket) continue;
    ServeOne(server, connection);
    platform::CloseSocket(connection);
  }
}

bool StartServer(TestServer* server) {
  // The system picks a free port and the listener stores it in port, so the arguments for the tool
  // have to be built after this call. The socket listens before the thread starts, so a client may
  // connect at once.
  server->listener = platform::ListenOnLoopback(&server->port);
  if (server->listener == platform::kNoSocket) return false;
  server->thread = std::thread(Serve, server);
  return true;
}

void StopServer(TestServer* server) {
  // The flag comes first, then the join, then the listener is closed, as the thread may be waiting
  // on that socket until it ends. The call is needed before a started server goes out of scope:
  // destroying a thread that was not joined ends the whole program. A server that was never
  // started has no thread to join.
  server->stop = true;
  if (server->thread.joinable()) server->thread.join();
  platform::CloseSocket(server->listener);
}

std::vector<Request> TakeRequests(TestServer* server) {
  std::lock_guard<std::mutex> lock(server->mutex);
  std::vector<Request> taken;
  // The swap leaves an empty list behind, so the next call gives the requests that came since this
  // one. This allows one server to be used for several runs.
  taken.swap(server->requests);
  return taken;
}

class TessalyHostHttpTest : public TessalyHostTest {
 protected:
  void SetUp() override {
    // The skip comes before the base class sets up, so dir_ stays empty and no folder is made when
    // the tool lacks HTTP.
    if (!TESSALY_HOST_HAS_HTTP) GTEST_SKIP() << "tessaly-host is built without --http";
    TessalyHostTest::SetUp();
    // The variables to remove are put in front, because env(1) reads its options before the first
    // assignment.
    environment_ = kDirectNetwork + " " + environment_;
  }
  std::vector<std::string> HttpArguments(uint16_t port, const std::string& site_port = "80") const {
    const std::string to = ":" + site_port + ":127.0.0.1:" + std::to_string(port);
    return {"resolve",      "--http",          "--timeout",
            "10",           "--connect-to",    "www.tessaly.com" + to,
            "--connect-to", "tessaly.com" + to};
  }
};

TEST_F(TessalyHostHttpTest, FollowsTheRedirectAndReportsTheFinalLocationAndHeaders) {
  TestServer server;
  const std::string page_headers = "Content-Type: text/html; charset=utf-8\r\n";
  // The first address redirects to the site's other host name and adds a marker to the query. The
  // marker lets the later requests prove that the tool went on from the final address and not from
  // the one it was given.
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

  const std::string link1001 = "http://www.tessaly.com/en-us/download/details.aspx?id=1001";
  const std::string link1004 = "http://www.tessaly.com/en-us/download/details.aspx?id=1004";
  std::vector<std::string> arguments = HttpArguments(server.port);
  for (const std::string& more :
       {std::string("--debug"), std::string("--verbose"), std::string("--user-agent"),
        std::string("tessaly-test/7"), link1001, link1004}) {
    arguments.push_back(more);
  }
  const Outcome outcome = Run(arguments);
  // The server is stopped before its list of requests is read, as the join makes reading it
  // without the lock correct.
  StopServer(&server);

  // A missing page is still a page: its text tells the plug-in, and the note
  // tells the status.
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  // A page with status 404 is handed to the plug-in like others, so its "%notfound%" appears on
  // standard output. The run ends with 1 and not 3, as a 404 is not taken for something that may
  // pass.
  EXPECT_EQ(outcome.out, kFile1001 + "%notfound%\n");
  EXPECT_TRUE(Contains(outcome.err, "\n" + NoteFor(link1004) +
                                        ": the site's page says it cannot be found; last page "
                                        "fetched: " +
                                        link1004 + " (HTTP 404, " + SiteBytes("not-found.html") +
                                        "); last log line: "))
      << outcome.err;
  // Every fetch with its status and final address.
  EXPECT_TRUE(
      Contains(outcome.err, "fetch: " + link1001 + ": HTTP 200, " + SiteBytes("details-1001.html") +
                                ", final address "
                                "http://tessaly.com/en-us/download/details.aspx?id=1001&via=302\n"))
      << outcome.err;
  // The debug log holds the headers of the page delivered, not of the redirect.
  EXPECT_TRUE(Contains(outcome.err,
                       "log: Content-Type: text/html; charset=utf-8\n     X-Fixture: "
                       "details-1001\n"))
      << outcome.err;
  // The redirect's own headers would bring the word Location with them. Its absence from the whole
  // of standard error shows that only the headers of the delivered page were logged.
  EXPECT_FALSE(Contains(outcome.err, "Location"));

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

TEST_F(TessalyHostHttpTest, OnlyPagesThatCameWithASuccessPointToDiagnose) {
  // The same page without a file link, once with 200, once with 404: only
  // the first has markers to look at; the second's note names its status.
  TestServer server;
  const std::string page = ReadFile(kSite / "not-found.html");
  server.routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1004"}] = {"200 OK", "", page};
  server.routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1006"}] = {"404 Not Found", "",
                                                                                page};
  ASSERT_TRUE(StartServer(&server));
  const std::string answered = "http://www.tessaly.com/en-us/download/details.aspx?id=1004";
  const std::string missing = "http://www.tessaly.com/en-us/download/details.aspx?id=1006";
  std::vector<std::string> arguments = HttpArguments(server.port);
  arguments.push_back(answered);
  arguments.push_back(missing);
  const Outcome outcome = Run(arguments);
  StopServer(&server);
  EXPECT_EQ(outcome.status, 1);
  const std::vector<std::string> lines = Lines(outcome.err);
  // One line for each link: here neither a failure nor a warning is added to the notes, since both
  // pages did arrive.
  ASSERT_EQ(lines.size(), 2u) << outcome.err;
  EXPECT_EQ(lines[0].rfind(NoteFor(answered), 0), 0u) << outcome.err;
  EXPECT_TRUE(EndsWith(lines[0], "run 'tessaly-host diagnose' with the same options and link"))
      << outcome.err;
  EXPECT_EQ(lines[1].rfind(NoteFor(missing), 0), 0u) << outcome.err;
  EXPECT_TRUE(Contains(lines[1], "(HTTP 404, ")) << outcome.err;
  EXPECT_FALSE(Contains(lines[1], "diagnose")) << outcome.err;
}

// A cookies file's line that does not read, or that would break the Cookie
// header, is skipped with one warning naming the file and the line; the
// others are sent. Nothing of it reaches the wire as a header of its own.
TEST_F(TessalyHostHttpTest, ACookieFileLineThatDoesNotReadIsSkippedAndNeverBreaksAHeader) {
  TestServer server;
  const std::string link = "http://www.tessaly.com/en-us/download/details.aspx?id=1004";
  server.routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1004"}] = {
      "404 Not Found", "", ReadFile(kSite / "not-found.html")};
  ASSERT_TRUE(StartServer(&server));
  WriteFile(dir_ / "cookies.txt",
            "\xEF\xBB\xBF.tessaly.com\tTRUE\t/\tFALSE\t0\tfirst\tafter-the-mark\r\n"
            "www.tessaly.com\tFALSE\t/\tFALSE\t0\tinj\ts3cr3t-1\rX-Injected: yes\r\n"
            "www.tessaly.com FALSE / FALSE 0 spaced s3cr3t-2\r\n"
            "www.tessaly.com\tFALSE\t/\tFALSE\t0\tdel\ts3cr3t-3\x7f\r\n"
            "www.tessaly.com\tFALSE\t/\tFALSE\t2100-01-01\tdated\ts3cr3t-4\r\n"
            "www.tessaly.com\tFALSE\t/\tFALSE\t0\tlast\tkept\r\r\n");
  std::vector<std::string> arguments = HttpArguments(server.port);
  arguments.insert(arguments.end(), {"--cookies", "cookies.txt", link});
  const Outcome outcome = Run(arguments);
  // A user agent that would break its line is refused whole.
  std::vector<std::string> broken = HttpArguments(server.port);
  broken.insert(broken.end(), {"--user-agent", "tessaly\r\nX-Injected: yes", link});
  const Outcome refused = Run(broken);
  StopServer(&server);

  EXPECT_EQ(outcome.status, 1) << outcome.err;  // the page is not found
  EXPECT_EQ(outcome.out, "%notfound%\n");
  for (const char* warning :
       {"tessaly-host: cookies.txt: line 2 holds a control character; skipped\n",
        "tessaly-host: cookies.txt: line 3 has 1 fields split by tabs, not 7",
        "tessaly-host: cookies.txt: line 4 holds a control character; skipped\n",
        "tessaly-host: cookies.txt: line 5 has no number of seconds in its fifth field"}) {
    EXPECT_TRUE(Contains(outcome.err, warning)) << warning << "\nin:\n" << outcome.err;
  }
  EXPECT_FALSE(Contains(outcome.err, "s3cr3t")) << outcome.err;
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_TRUE(Contains(refused.err, "the user agent holds a line break")) << refused.err;
  ASSERT_EQ(server.requests.size(), 1u);
  const Request& request = server.requests[0];
  // The longer domain first, as libcurl sends them.
  EXPECT_EQ(request.cookie, "last=kept; first=after-the-mark") << request.head;
  EXPECT_FALSE(Contains(request.head, "X-Injected")) << request.head;
  EXPECT_FALSE(Contains(request.head, "s3cr3t")) << request.head;
}

TEST_F(TessalyHostHttpTest, APageThatNeverComesEndsAtTheTimeout) {
  // A listener that never accepts: the connection is made, no answer comes.
  uint16_t port = 0;
  const platform::SocketHandle silent = platform::ListenOnLoopback(&port);
  ASSERT_NE(silent, platform::kNoSocket);
  std::vector<std::string> arguments = HttpArguments(port);
  // This replaces the 10 seconds that HttpArguments gives. The index depends on the order of that
  // list.
  arguments[3] = "1";  // --timeout
  const std::string link = "http://www.tessaly.com/en-us/download/details.aspx?id=1001";
  arguments.push_back(link);
  // The steady clock is used because it cannot be set back or forward during the run. The bound at
  // the end, 8 seconds, leaves room for a slow machine and is still below the 10 seconds of the
  // default arguments, so a limit that was not applied would show.
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = Run(arguments);
  const auto took = std::chrono::steady_clock::now() - start;
  platform::CloseSocket(silent);

  // A timeout may pass.
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.out, "");
  const std::vector<std::string> lines = Lines(outcome.err);
  // Two lines are expected: the failure as it happened, which starts with the link, and the note
  // at the end, which repeats the address with "no page" in place of a status.
  ASSERT_EQ(lines.size(), 2u) << outcome.err;
  EXPECT_EQ(lines[0].rfind("tessaly-host: " + link + ": ", 0), 0u) << outcome.err;
  EXPECT_EQ(lines[1].rfind(
                NoteFor(link) + ": no page came; last page fetched: " + link + " (no page: ", 0),
            0u)
      << outcome.err;
  EXPECT_LT(took, std::chrono::seconds(8));
}

TEST_F(TessalyHostHttpTest, AProxyIsAskedForThePages) {
  TestServer proxy;
  const std::string link = "http://www.tessaly.com/en-us/download/details.aspx?id=1004";
  // A proxy is asked for the whole address.
  proxy.routes[{"www.tessaly.com", link}] = {"200 OK", "", ReadFile(kSite / "not-found.html")};
  ASSERT_TRUE(StartServer(&proxy));
  // No --connect-to is given, so the proxy is the only way by which this run can reach the test's
  // server. The host key of the route comes from the Host header and the target from the request
  // line.
  const Outcome outcome =
      Run({"resolve", "--http", "--proxy", "http://127.0.0.1:" + std::to_string(proxy.port), link});
  StopServer(&proxy);
  EXPECT_EQ(outcome.out, "%notfound%\n");
  ASSERT_EQ(proxy.requests.size(), 1u);
  EXPECT_EQ(proxy.requests[0].target, link);
}

// An HTTPS server with a certificate of its own for the site's two host
// names, made for the test by OpenSSL's command line.
class TessalyHostHttpsTest : public TessalyHostHttpTest {
 protected:
  void SetUp() override {
    TessalyHostHttpTest::SetUp();
    // The skip in the base class returns from that function and not from this one, so it has to be
    // asked for here. Without this line the setup would go on in a folder that was never made.
    if (IsSkipped()) return;
    std::string log;
    ASSERT_TRUE(MakeCertificate(dir_, &log)) << log;
    server_.tls = SSL_CTX_new(TLS_server_method());
    ASSERT_NE(server_.tls, nullptr);
    ASSERT_EQ(
        SSL_CTX_use_certificate_file(server_.tls, (dir_ / "cert.pem").c_str(), SSL_FILETYPE_PEM),
        1);
    ASSERT_EQ(
        SSL_CTX_use_PrivateKey_file(server_.tls, (dir_ / "key.pem").c_str(), SSL_FILETYPE_PEM), 1);
    // The first page sets a session cookie on its redirect, the page a
    // second cookie; the confirmation page is reached with both.
    const std::string page_headers = "Content-Type: text/html; charset=utf-8\r\n";
    // The redirect, the page and the confirmation page form a chain of three requests. The two
    // cookies are set at different steps, so the cookies of each request tell which answers were
    // taken into account before it.
    server_.routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1001"}] = {
        "302 Found",
        "Set-Cookie: tsl_session=s3cr3t-7f2a; Path=/; Secure\r\n"
        "Location: https://www.tessaly.com/en-us/download/details.aspx?id=1001&signed=1\r\n",
        ""};
    server_.routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1001&signed=1"}] = {
        "200 OK", page_headers + "Set-Cookie: tsl_pref=a9b8c7-secret; Path=/\r\n",
        ReadFile(kSite / "details-1001.html")};
    server_.routes[{"www.tessaly.com", "/en-us/download/confirmation.aspx?id=1001&signed=1"}] = {
        "200 OK", page_headers, ReadFile(kSite / "confirmation-1001-en-us.html")};
    ASSERT_TRUE(StartServer(&server_));
  }
  void TearDown() override {
    // The server is stopped first, since its thread uses the TLS context until it is joined; the
    // context is then freed, and the folder goes last. This also runs when the setup was skipped
    // or failed halfway, hence the test for null.
    StopServer(&server_);
    if (server_.tls != nullptr) SSL_CTX_free(server_.tls);
    TessalyHostHttpTest::TearDown();
  }
  std::vector<std::string> HttpsArguments() const { return HttpArguments(server_.port, "443"); }
  TestServer server_;
};

TEST_F(TessalyHostHttpsTest, TheCertificateIsCheckedAndCookiesComeBack) {
  const std::string cert = (dir_ / "cert.pem").string();
  const struct {
    std::string name;
    std::string environment;
    std::vector<std::string> options;
    int status;
  } cases[] = {
      {"--cacert", "", {"--cacert", cert}, 0},
      {"SSL_CERT_FILE", "SSL_CERT_FILE=" + Quoted(cert), {}, 0},
      {"--insecure", "", {"--insecure"}, 0},
      {"the system's certificates only", "", {}, 1},
  };
  // The environment is kept aside because each row appends to it. Without this the certificate
  // variable of one row would stay in force for the next, and the last row would succeed where it
  // has to fail. The variable counts even though the base removes it, since env(1) applies
  // assignments after removals.
  const std::string base_environment = environment_;
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    environment_ = base_environment + " " + entry.environment;
    std::vector<std::string> arguments = HttpsArguments();
    arguments.insert(arguments.end(), entry.options.begin(), entry.options.end());
    arguments.push_back(kLink1001);
    const Outcome outcome = Run(arguments);
    // Taking the requests empties the list, so the count of three below belongs to this row alone
    // while the server goes on running.
    const std::vector<Request> requests = TakeRequests(&server_);
    EXPECT_EQ(outcome.status, entry.status) << outcome.err;
    if (entry.status != 0) {
      EXPECT_EQ(outcome.out, "");
      EXPECT_TRUE(Contains(outcome.err, "certificate")) << outcome.err;
      EXPECT_EQ(LineCount(outcome.err), 2u) << outcome.err;            // the failure, the note
      EXPECT_FALSE(Contains(outcome.err, "diagnose")) << outcome.err;  // no page came
      // The connection was broken off during the handshake, so the server saw no request. This
      // shows that nothing of the link was sent to a server whose certificate was not accepted.
      EXPECT_TRUE(requests.empty());
      continue;
    }
    EXPECT_EQ(outcome.out, kFile1001);
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].cookie, "");
    // Set on the redirect, sent with the request it leads to and the next.
    EXPECT_EQ(requests[1].cookie, "tsl_session=s3cr3t-7f2a");
    // Both cookies are looked for separately, as their order within the header is not what is
    // tested here.
    EXPECT_TRUE(Contains(requests[2].cookie, "tsl_session=s3cr3t-7f2a")) << requests[2].cookie;
    EXPECT_TRUE(Contains(requests[2].cookie, "tsl_pref=a9b8c7-secret")) << requests[2].cookie;
  }
}

TEST_F(TessalyHostHttpsTest, ARecordedRunReplaysFromTheRecordingWithoutItsSecrets) {
  std::vector<std::string> arguments = HttpsArguments();
  for (const std::string& more :
       {std::string("--cacert"), (dir_ / "cert.pem").string(), std::string("--record"),
        std::string("recorded"), std::string("--json"), kLink1001}) {
    arguments.push_back(more);
  }
  // The live run gives the reference: its results, log and final address are compared with those
  // of the replay, which has no network options and reads the recording alone.
  const Outcome live = Run(arguments);
  EXPECT_EQ(live.status, 0) << live.err;
  const nlohmann::json object = nlohmann::json::parse(live.out);
  ASSERT_EQ(object["fetches"].size(), 2u);
  EXPECT_EQ(object["fetches"][0]["status"], 200);
  EXPECT_EQ(object["fetches"][0]["location"],
            "https://www.tessaly.com/en-us/download/details.aspx?id=1001&signed=1");

  const Outcome replayed = Run({"resolve", "--site", "recorded/manifest.txt", "--json", kLink1001});
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  const nlohmann::json again = nlohmann::json::parse(replayed.out);
  EXPECT_EQ(again["results"], object["results"]);
  EXPECT_EQ(again["log"], object["log"]);
  // The final address is compared as well, since the plug-in builds the address of the
  // confirmation page from it. A recording that kept just the requested address would lead the
  // replay to another page.
  EXPECT_EQ(again["fetches"][0]["location"], object["fetches"][0]["location"]);
  EXPECT_EQ(Run({"resolve", "--site", "recorded/manifest.txt", kLink1001}).out, kFile1001);

  const std::string manifest = ReadFile(dir_ / "recorded" / "manifest.txt");
  // The entry is filed under the link that was asked for, with the final address on a line of its
  // own, so a replay finds it by the same link. The headers are those of the page; the one that
  // remains of its cookie has a mark in place of the value.
  EXPECT_TRUE(Contains(manifest, "\nurl " + kLink1001 +
                                     "\npage page-1.html\nlocation "
                                     "https://www.tessaly.com/en-us/download/details.aspx?id=1001"
                                     "&signed=1\nheader Content-Type: text/html; charset=utf-8\n"
                                     "header Set-Cookie: <redacted>\n"))
      << manifest;
  for (const auto& entry : fs::directory_iterator(dir_ / "recorded")) {
    const std::string content = ReadFile(entry.path());
    EXPECT_FALSE(Contains(content, "s3cr3t")) << entry.path();
    EXPECT_FALSE(Contains(content, "a9b8c7")) << entry.path();
  }
  // The body is recorded as it came. Redaction applies to headers, and a changed page would make
  // the replay differ from the live run.
  EXPECT_EQ(ReadFile(dir_ / "recorded" / "page-1.html"), ReadFile(kSite / "details-1001.html"));
}

TEST_F(TessalyHostHttpTest, ARecordingKeepsNoSecretOfAnyShape) {
  // A server that sends its secrets in every shape a response header may take
  // through libcurl, which refuses a line without a colon (a fixture site
  // gives that shape, in EveryOutputShowsTheHeadersWithTheSameSecretsRedacted).
  TestServer server;
  server.routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1001"}] = {
      "200 OK",
      "Content-Type: text/html; charset=utf-8\r\n"
      "Set-Cookie : tsl_session=s3cr3t-1; Path=/\r\n"
      "set-cookie:tsl_pref=s3cr3t-2\r\n"
      "Set-Cookie: tsl_long=a;\r\n"
      " s3cr3t-3\r\n"
      "\ts3cr3t-4\r\n"
      "Proxy-Authorization:\ts3cr3t-5\r\n"
      "   s3cr3t-6\r\n",
      ReadFile(kSite / "details-1001.html")};
  server.routes[{"www.tessaly.com", "/en-us/download/confirmation.aspx?id=1001"}] = {
      "200 OK", "Cookie: s3cr3t-8\r\n", ReadFile(kSite / "confirmation-1001-en-us.html")};
  ASSERT_TRUE(StartServer(&server));
  const std::string link = "http://www.tessaly.com/en-us/download/details.aspx?id=1001";
  std::vector<std::string> arguments = HttpArguments(server.port);
  for (const std::string& more : {std::string("--record"), std::string("recorded"), link}) {
    arguments.push_back(more);
  }
  const Outcome live = Run(arguments);
  StopServer(&server);
  // A stop here is right because the rest reads the recording, which a failed run may not have
  // made. The server has already been stopped, so leaving the test early is possible without an
  // open thread.
  ASSERT_EQ(live.status, 0) << live.err;
  EXPECT_EQ(live.out, kFile1001);

  EXPECT_EQ(SecretsIn(dir_ / "recorded", "s3cr3t"), std::vector<std::string>{});
  const std::string manifest = ReadFile(dir_ / "recorded" / "manifest.txt");
  // The first blank after "header" separates the word from the line, and what follows is the
  // line's own: a folded line with three blanks thus shows four. Lines that continue a secret
  // header are replaced too, however many there are, and each stays a line by itself.
  EXPECT_TRUE(Contains(manifest,
                       "header Set-Cookie : <redacted>\nheader set-cookie: <redacted>\n"
                       "header Set-Cookie: <redacted>\nheader  <redacted>\nheader \t<redacted>\n"
                       "header Proxy-Authorization: <redacted>\nheader    <redacted>\n"))
      << manifest;
  // The recording replays the run.
  EXPECT_EQ(Run({"resolve", "--site", "recorded/manifest.txt", link}).out, kFile1001);
}

TEST_F(TessalyHostHttpTest, ASlowFetchShowsProgressOnATerminalOnly) {
  TestServer server;
  server.routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1004"}] = {
      "200 OK", "", ReadFile(kSite / "not-found.html"), 1500};
  ASSERT_TRUE(StartServer(&server));
  const std::string link = "http://www.tessaly.com/en-us/download/details.aspx?id=1004";
  std::vector<std::string> arguments = HttpArguments(server.port);
  arguments.push_back(link);

  // The first run has its standard error in a file, so the wait of one and a half seconds must
  // pass without a word about fetching. The second run has the same arguments and the same delay
  // and differs in the terminal alone.
  const Outcome piped = Run(arguments);
  EXPECT_EQ(piped.status, 1);
  EXPECT_FALSE(Contains(piped.err, "fetching")) << piped.err;

  // The same under a terminal of script(1)'s.
  std::string command = Quoted(kProgram);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  const Outcome shown =
      Run({"-qefc", "env " + environment_ + " " + command, "/dev/null"}, "", "/usr/bin/script");
  StopServer(&server);
  // Under the terminal both streams arrive together in the output of script(1), so the progress
  // text is looked for in out and not in err. It starts with a carriage return, which lets it
  // overwrite its own line.
  EXPECT_TRUE(Contains(shown.out, "\rfetching " + link + ": ")) << shown.out;
  EXPECT_TRUE(Contains(shown.out, "%notfound%")) << shown.out;
}

// nginx answers every request alike; a server that is busy twice and then
// answers needs this one.
TEST_F(TessalyHostHttpTest, AFetchThatMayPassIsTriedAgainUntilItGivesThePage) {
  TestServer server;
  const std::pair<std::string, std::string> details = {"www.tessaly.com",
                                                       "/en-us/download/details.aspx?id=1003"};
  server.routes[details] = {"200 OK", "", ReadFile(kSite / "details-1003.html")};
  server.routes[{"www.tessaly.com", "/en-us/download/confirmation.aspx?id=1003"}] = {
      "200 OK", "", ReadFile(kSite / "confirmation-1003.html")};
  ASSERT_TRUE(StartServer(&server));
  const std::string link = "http://www.tessaly.com/en-us/download/details.aspx?id=1003";
  auto busy_twice = [&] {
    // The server is already running, so the queue is set with the lock held. Assigning it as a
    // whole also throws away what an earlier case left over: the case without --retry uses up the
    // 503 and leaves the 500.
    std::lock_guard<std::mutex> lock(server.mutex);
    server.first[details] = {{"503 Service Unavailable", "Retry-After: 1\r\n", "busy"},
                             {"500 Internal Server Error", "", "broken"}};
  };
  // With one retry the tool gets the 503 and then the 500 and gives up with 3. With two it waits
  // one second, then two, and the third request reaches the page. An empty list in said means that
  // standard error has to be empty, which the quiet row uses.
  const struct {
    std::vector<std::string> options;
    int status;
    std::string out;
    std::vector<std::string> said;
  } cases[] = {
      // Without --retry the first busy answer ends the link: it may pass.
      {{}, 3, "", {"; this may pass: try again later\n"}},
      {{"--retry", "1"}, 3, "", {": HTTP 503; trying again in 1 s (retry 1 of 1)\n"}},
      // Retry-After's second, then the second doubling wait.
      {{"--retry", "2"},
       0,
       kFile1003,
       {": HTTP 503; trying again in 1 s (retry 1 of 2)\n",
        ": HTTP 500; trying again in 2 s (retry 2 of 2)\n"}},
      {{"--retry", "5", "-q"}, 0, kFile1003, {}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.options.empty() ? "no --retry" : entry.options[1]);
    busy_twice();
    // The arguments are built anew for each row, so the options of one row do not add up with
    // those of the next.
    std::vector<std::string> arguments = HttpArguments(server.port);
    arguments.insert(arguments.end(), entry.options.begin(), entry.options.end());
    arguments.push_back(link);
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, entry.status) << outcome.err;
    EXPECT_EQ(outcome.out, entry.out);
    for (const std::string& text : entry.said) {
      EXPECT_TRUE(Contains(outcome.err, text)) << text << "\nin:\n" << outcome.err;
    }
    if (entry.said.empty()) {
      EXPECT_EQ(outcome.err, "");
    }
  }
  busy_twice();
  std::vector<std::string> arguments = HttpArguments(server.port);
  for (const char* more : {"--retry", "2", "--json", "-q"}) arguments.push_back(more);
  arguments.push_back(link);
  const Outcome json = Run(arguments);
  StopServer(&server);
  const nlohmann::json object = nlohmann::json::parse(json.out);
  EXPECT_EQ(object["resolved"], true);
  EXPECT_EQ(object["may_pass"], false);
  EXPECT_EQ(object["fetches"][0]["status"], 200);
  // The three tries are the 503, the 500 and the request that gave the page. They count as one
  // fetch with the status of the last, and may_pass is false since the link was resolved in the
  // end.
  EXPECT_EQ(object["fetches"][0]["tries"], 3);
}

TEST_F(TessalyHostHttpTest, NoServerAtThePortMayPass) {
  uint16_t port = 0;
  const platform::SocketHandle closed = platform::ListenOnLoopback(&port);
  ASSERT_NE(closed, platform::kNoSocket);
  // Opening a listener and closing it again yields a port on which nothing listens, so a
  // connection is refused at once and the test need not wait for a time limit.
  platform::CloseSocket(closed);
  const std::string link = "http://www.tessaly.com/en-us/download/details.aspx?id=1001";
  const struct {
    std::vector<std::string> options;
    size_t lines;  // on standard error
  } cases[] = {
      {{}, 2},                     // the failure, the note
      {{"--retry", "1"}, 3},       // and the retry
      {{"--retry", "1", "-q"}, 2}  // but quietly
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.lines);
    std::vector<std::string> arguments = HttpArguments(port);
    arguments.insert(arguments.end(), entry.options.begin(), entry.options.end());
    for (const char* more : {"--connect-timeout", "5", "--json"}) arguments.push_back(more);
    arguments.push_back(link);
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    // The number of lines is what separates the rows: the failure and the note make two, the
    // announcement of a retry adds the third, and -q takes that one away but not the other two.
    EXPECT_EQ(LineCount(outcome.err), entry.lines) << outcome.err;
    const nlohmann::json object = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(object["may_pass"], true);
    EXPECT_EQ(object["fetches"][0]["failure"], "connection");
    // No answer came, so the status is null and not 0, and the reason is found in "failure". The
    // link may still be tried later, as status 3 and may_pass both say.
    EXPECT_EQ(object["fetches"][0]["status"], nullptr);
  }
}

// ---- the files a run writes, and what is not a file ----

// A server whose page 1001 sets a session cookie, for the jar.
void ServeACookie(TestServer* server) {
  // The page holds no file link, so a run against it does not resolve. The tests that use it look
  // at the cookie jar and not at the result of the link.
  server->routes[{"www.tessaly.com", "/en-us/download/details.aspx?id=1001"}] = {
      "200 OK", "Set-Cookie: tsl_session=s3cr3t-7f2a; Path=/\r\n", "<p>no file here</p>"};
}

// The shell words that run tessaly-host with `arguments`.
std::string ToolCommand(const std::vector<std::string>& arguments) {
  // This gives the command as text for a script that runs in bash, where it is combined with other
  // shell words. Run quotes its arguments for the outer shell and cannot do this inner step.
  std::string command = Quoted(kProgram);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  return command;
}

TEST_F(TessalyHostHttpTest, WhatIsNotAFileIsWrittenIntoOrRefusedAndStaysWhatItWas) {
  TestServer server;
  ServeACookie(&server);
  ASSERT_TRUE(StartServer(&server));
  // The port is read when the function is called, so the server has to be started before the table
  // below is filled.
  const auto resolve_with = [this, &server](const std::string& option, const std::string& name) {
    std::vector<std::string> arguments = HttpArguments(server.port);
    arguments.insert(arguments.end(),
                     {option, name, "http://www.tessaly.com/en-us/download/details.aspx?id=1001"});
    return arguments;
  };
  const std::string not_a_file = "cannot read the options file: a device, pipe or socket";
  // Each row makes something that is not a regular file, runs the tool on it and expects the same
  // type afterwards. The jar may be written into such a thing, while an options file or a
  // recording folder of that kind is refused.
  const struct {
    std::string name;  // made in the test's folder by `make`
    std::string make;
    fs::file_type type;
    std::vector<std::string> arguments;
    std::string said;  // on standard error; "" for nothing about the file
  } cases[] = {
      // A reader takes what is written into the FIFO.
      {"jar.fifo", "mkfifo", fs::file_type::fifo, resolve_with("--cookie-jar", "jar.fifo"), ""},
      // Device nodes made here, never the real ones: null (1, 3), full (1, 7).
      {"null", "mknod null c 1 3 2>/dev/null && :", fs::file_type::character,
       resolve_with("--cookie-jar", "null"), ""},
      {"full", "mknod full c 1 7 2>/dev/null && :", fs::file_type::character,
       resolve_with("--cookie-jar", "full"),
       "tessaly-host: cannot write the cookie jar full: No space left on device\n"},
      // An options file must be a file to be read, so it is never written.
      {"options.fifo",
       "mkfifo",
       fs::file_type::fifo,
       {"options", "--options", "options.fifo"},
       not_a_file},
      {"options.null",
       "mknod options.null c 1 3 2>/dev/null && :",
       fs::file_type::character,
       {"options", "--options", "options.null"},
       not_a_file},
      {"record.fifo", "mkfifo", fs::file_type::fifo, resolve_with("--record", "record.fifo"),
       "--record: is not a folder"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The FIFO rows give the bare command, to which the name is added here; the device rows bring
    // the complete one. Making a device node needs rights that a test run often lacks, so a
    // refused command skips the row and prints that it did.
    const std::string make = entry.make == "mkfifo" ? "mkfifo " + entry.name : entry.make;
    if (std::system(("cd " + Quoted(dir_.string()) + " && " + make).c_str()) != 0) {
      std::printf("[ SKIPPED  ] the %s row: \"%s\" is refused here\n", entry.name.c_str(),
                  make.c_str());
      continue;
    }
    const bool read = entry.name == "jar.fifo";
    // Opening a FIFO for writing waits for a reader, so cat is started in the background for that
    // row, with a limit of 20 seconds in case the tool never opens it. The wait lets cat finish
    // its file before the test reads it, and the tool's status is saved before that, as wait would
    // replace it.
    const Outcome outcome =
        Run({"-c", (read ? "timeout 20 cat jar.fifo >got.txt & " : std::string()) +
                       ToolCommand(entry.arguments) + "; status=$?; wait; exit $status"},
            "1\n\n\n\n\n", TESSALY_BASH_PROGRAM);
    // symlink_status looks at the name itself, so a regular file or a link put in its place would
    // be noticed.
    EXPECT_EQ(fs::symlink_status(dir_ / entry.name).type(), entry.type);
    // A successful row need not end with status 0, since the page has no file to offer. The test
    // therefore checks that standard error does not mention the file's name.
    if (entry.said.empty()) {
      EXPECT_FALSE(Contains(outcome.err, entry.name)) << outcome.err;
    } else {
      EXPECT_NE(outcome.status, 0);
      EXPECT_TRUE(Contains(outcome.err, entry.said)) << outcome.err;
    }
    if (read) {
      EXPECT_TRUE(Contains(ReadFile(dir_ / "got.txt"), "\ttsl_session\ts3cr3t-7f2a\n"));
    }
  }
  StopServer(&server);
  for (const auto& entry : fs::directory_iterator(dir_)) {
    // The jar is written under a temporary name that contains ".tmp-" and then renamed. No such
    // name may be left in the folder, in the refused rows either.
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
  }
}

// The jar's rights are its owner's from the instant it is made, whatever the
// umask: watched through the system calls where strace is at hand (the run
// may be ptrace'd), else by the file that is left. Its text is synced before
// it replaces the old jar, which is never opened to be overwritten.
TEST_F(TessalyHostHttpTest, TheJarIsNeverOpenToOthersAndIsSyncedBeforeItReplacesTheOld) {
  TestServer server;
  ServeACookie(&server);
  ASSERT_TRUE(StartServer(&server));
  WriteFile(dir_ / "jar.txt", "# the old jar\n");
  std::vector<std::string> arguments = HttpArguments(server.port);
  arguments.insert(arguments.end(), {"--cookie-jar", "jar.txt",
                                     "http://www.tessaly.com/en-us/download/details.aspx?id=1001"});
  // Tracing is optional: without strace the checks on the finished jar still run and those on the
  // system calls are left out with a printed line.
  const bool traced = std::system("command -v strace >/dev/null") == 0;
  const std::string strace =
      "strace -f -qq -o trace.txt -e "
      "trace=open,openat,creat,truncate,chmod,fchmod,fchmodat,rename,renameat,renameat2,fsync,"
      "fdatasync ";
  // With a umask of 0 nothing is taken away from the rights a file is created with. The owner's
  // rights found afterwards therefore come from the tool's own request and not from the
  // environment.
  const Outcome outcome =
      Run({"-c", "umask 0 && " + (traced ? strace : std::string()) + ToolCommand(arguments)}, "",
          TESSALY_BASH_PROGRAM);
  StopServer(&server);
  EXPECT_FALSE(Contains(outcome.err, "jar")) << outcome.err;
  EXPECT_EQ(fs::status(dir_ / "jar.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Contains(ReadFile(dir_ / "jar.txt"), "\ttsl_session\ts3cr3t-7f2a\n"));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
  }
  // strace may be installed and still not be permitted to trace, which leaves its file absent or
  // empty. The test then ends here, with the result of the checks above.
  if (!traced || !fs::exists(dir_ / "trace.txt") || fs::file_size(dir_ / "trace.txt") == 0) {
    std::printf("[ SKIPPED  ] the system calls: %s\n",
                traced ? ("strace cannot trace here: " + outcome.err).c_str()
                       : "no strace here (scripts/install-deps.sh installs it)");
    return;
  }
  // The calls on the jar and its temporary file, in order.
  std::vector<std::string> calls;
  std::istringstream trace(ReadFile(dir_ / "trace.txt"));
  for (std::string line; std::getline(trace, line);) {
    if (Contains(line, "jar.txt") || Contains(line, "fsync(") || Contains(line, "fchmod(")) {
      calls.push_back(line);
    }
  }
  // The number of calls serves as "not found", for made as well as for the results of the search
  // below, since it is one more than the last valid index.
  size_t made = calls.size();
  std::string descriptor;  // the temporary file's
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i]);
    const std::string& call = calls[i];
    // With the quotation marks the name matches the jar itself and not its temporary file, whose
    // name goes on behind "jar.txt". Reading the old jar is permitted; opening it in a way that
    // could change it is not.
    if (Contains(call, "\"jar.txt\"") && Contains(call, "open")) {
      EXPECT_FALSE(Contains(call, "O_CREAT") || Contains(call, "O_TRUNC") ||
                   Contains(call, "O_WRONLY") || Contains(call, "O_RDWR"));
    }
    // The quotation mark behind the bracket marks a chmod that works on a path. An fchmod has a
    // descriptor number there, so it is not caught by this and is checked further down for its
    // mode.
    EXPECT_FALSE(Contains(call, "truncate(") || Contains(call, "chmod(\""));
    if (Contains(call, "jar.txt.tmp-") && Contains(call, "O_CREAT")) {
      EXPECT_TRUE(Contains(call, "O_EXCL"));
      EXPECT_TRUE(Contains(call, ", 0600)"));
      made = i;
      // A traced call ends in its result, as in "= 5", so the text behind the last equals sign is
      // the descriptor. It is kept as text, because it is used to find the fsync call of this file
      // and not that of another.
      descriptor = call.substr(call.rfind("= ") + 2);
    }
    if (Contains(call, "fchmod(")) {
      EXPECT_TRUE(Contains(call, ", 0600)"));
    }
  }
  ASSERT_LT(made, calls.size()) << "no temporary file made beside the jar";
  const auto after = [&](size_t from, const std::string& part) {
    for (size_t i = from; i < calls.size(); ++i) {
      if (Contains(calls[i], part)) return i;
    }
    return calls.size();
  };
  // Both searches start at the creation of the temporary file, so earlier calls cannot count. The
  // rename is recognised by the jar's name as its second path, at the end of the argument list.
  const size_t synced = after(made, "fsync(" + descriptor + ")");
  const size_t renamed = after(made, "\", \"jar.txt\")");
  // A sync that was not found has the index calls.size() and so cannot be less than the rename. If
  // neither were found the two would be equal, which fails as well. The next line makes sure that
  // the rename itself took place.
  EXPECT_LT(synced, renamed) << ReadFile(dir_ / "trace.txt");
  EXPECT_LT(renamed, calls.size()) << ReadFile(dir_ / "trace.txt");
  // The search starts at the rename, so the sync of the file before it does not satisfy this. What
  // is expected is a second fsync, that of the folder, which makes the new name itself durable.
  EXPECT_LT(after(renamed, "fsync("), calls.size()) << "the folder is not synced";
}

}  // namespace
