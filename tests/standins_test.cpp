// The add-on stand-ins, loaded from the build's bin folder and called the way
// the plug-in calls them: what they find, what they write and what they trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/boundary.h"
#include "platform/host_platform.h"
#include "standins/trace.h"

namespace {

namespace fs = std::filesystem;

// Taken from the running program's own path, so the libraries are found whatever the working
// directory is.
fs::path BinDir() { return fs::path(platform::ProgramFilePath()).parent_path(); }

// Loads one stand-in for the length of a test.
struct LoadedLibrary {
  // string() is needed because a path's own c_str() gives wide characters on Windows. The tests
  // that check the handle take null to mean that loading failed.
  explicit LoadedLibrary(const fs::path& path)
      : handle(platform::LoadLibraryFile(path.string().c_str())) {}
  // Releasing in the destructor also covers a test that leaves early through a failed ASSERT, so
  // its library does not stay loaded for the tests after it.
  ~LoadedLibrary() { platform::ReleaseLibrary(handle); }
  // A copy would hold the same handle and release it a second time.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  platform::LibraryHandle handle;
};

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the file name, so tests with different names do not write into
    // each other's trace.
    trace_path_ = (fs::temp_directory_path() /
                   (std::string("tessaly-standins-") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".trace"))
                      .string();
    // Lines left over from an earlier run must not count, because the tests compare the whole
    // trace.
    fs::remove(trace_path_);
    // Has to be set before a library is loaded, since loading already produces the first trace
    // line.
    platform::SetEnvVar("TESSALY_STANDIN_TRACE", trace_path_.c_str());
  }
  void TearDown() override {
    platform::SetEnvVar("TESSALY_STANDIN_TRACE", "");
    std::error_code ignored;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // turn a passed test into a failed one.
    fs::remove(trace_path_, ignored);
  }
  // Binary mode keeps a carriage return visible as a difference on Windows. A missing file gives
  // an empty list. Call this after the libraries are released if their unload lines are expected.
  std::vector<std::string> TraceLines() const {
    std::vector<std::string> lines;
    std::ifstream in(trace_path_, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string trace_path_;
};

// --- ExtractString ---

TEST_F(StandinTest, ExtractStringCutsBetweenTheMarkers) {
  LoadedLibrary library(BinDir() / "orveladdon.dll");
  ASSERT_NE(library.handle, nullptr);
  // The cast is not checked by anything: the exported function must have exactly the signature and
  // calling convention of ExtractStringFn.
  auto extract =
      reinterpret_cast<ExtractStringFn>(platform::LookUpSymbol(library.handle, "ExtractString"));
  ASSERT_NE(extract, nullptr);

  // A result of 1 means that both markers were found, even if the text between them is empty or
  // cut away: "XYZ" with size 2 gives "XY", with size 0 an empty string, and both return 1. With
  // result 0 the buffer is not even emptied, so a caller cannot tell from the buffer alone that
  // nothing was found.
  struct Case {
    const char* page;
    const char* start;
    const char* end;
    int32_t size;
    int32_t result;
    const char* buffer;  // after the call; "untouched" is the prefilled text
  } cases[] = {
      {"a<b>X</b>c<b>Y</b>", "<b>", "</b>", 100, 1, "X"},
      // The first start marker; an end marker before it does not count.
      {"</b>..<b>first</b><b>second</b>", "<b>", "</b>", 100, 1, "first"},
      {"<b></b>", "<b>", "</b>", 100, 1, ""},
      // Cut to the size, which excludes the NUL; below 0 counts as 0.
      {"<b>XYZ</b>", "<b>", "</b>", 2, 1, "XY"},
      {"<b>XYZ</b>", "<b>", "</b>", 0, 1, ""},
      {"<b>XYZ</b>", "<b>", "</b>", -5, 1, ""},
      // Not found: the buffer stays as it was.
      {"no markers", "<b>", "</b>", 100, 0, "untouched"},
      {"<b>no end", "<b>", "</b>", 100, 0, "untouched"},
      {"X</b>", "<b>", "</b>", 100, 0, "untouched"},
      {nullptr, "<b>", "</b>", 100, 0, "untouched"},
      {"<b>X</b>", nullptr, "</b>", 100, 0, "untouched"},
      {"<b>X</b>", "<b>", nullptr, 100, 0, "untouched"},
      {"<b>X</b>", "", "</b>", 100, 0, "untouched"},
  };
  for (const Case& c : cases) {
    // Null pages are replaced for the message, because a std::string must not be built from a null
    // pointer.
    SCOPED_TRACE(std::string(c.page ? c.page : "(null)") + " size " + std::to_string(c.size));
    char buffer[128];
    // The buffer must hold more than the largest size in the table, 100, since the NUL comes on
    // top of it.
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(extract(c.page, c.start, c.end, 1, buffer, c.size), c.result);
    EXPECT_STREQ(buffer, c.buffer);
  }
}

// With size 3 the call writes "abc" and a NUL at index 3. The four "#" behind it must survive,
// which shows that the size does not count the NUL and that nothing is written beyond it.
TEST_F(StandinTest, ExtractStringWritesOnlySizeBytesAndTheNul) {
  LoadedLibrary library(BinDir() / "orveladdon.dll");
  auto extract =
      reinterpret_cast<ExtractStringFn>(platform::LookUpSymbol(library.handle, "ExtractString"));
  ASSERT_NE(extract, nullptr);
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(extract("[abcdefgh]", "[", "]", 1, buffer, 3), 1);
  // Compared with an explicit length of 8, because a C string comparison would stop at the NUL and
  // miss the bytes behind it.
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("abc\0####", 8));
}

// --- ProcessFolders ---

std::vector<std::string> g_items;
// The callbacks are plain functions without a context argument, so they can only leave their
// records in globals. ProcessFoldersTest empties both lists before each of its tests.
std::vector<std::string> g_results;

// Writes "<item>" into the buffer, as a plug-in callback would write its link.
int32_t PLG_CALL BracketItem(const char* item, int32_t unused2, const char* unused3, char* buffer,
                             int32_t size) {
  // These checks fix what the library hands to an item callback: 0 and an empty text for the
  // unused arguments, and a 4096-byte buffer that already holds an empty string.
  EXPECT_EQ(unused2, 0);
  EXPECT_STREQ(unused3, "");
  EXPECT_EQ(size, 4096);
  EXPECT_EQ(buffer[0], '\0');
  g_items.push_back(item);
  const std::string text = "<" + std::string(item) + ">";
  std::strcpy(buffer, text.c_str());
  // The length leaves out the NUL: item "a" becomes "<a>" and returns 3, the number seen in the
  // trace's "returned=3".
  return static_cast<int32_t>(text.size());
}

// Serves as the result callback, and in the trace test also as the log callback, as both take one
// line of text.
int32_t PLG_CALL RecordResult(const char* line) {
  g_results.push_back(line);
  return 0;
}

class ProcessFoldersTest : public StandinTest {
 protected:
  void SetUp() override {
    // The base class goes first, so that the trace variable is set before the library is loaded
    // below.
    StandinTest::SetUp();
    g_items.clear();
    g_results.clear();
    library_ = platform::LoadLibraryFile((BinDir() / "tarnwell.dll").string().c_str());
    ASSERT_NE(library_, nullptr);
    process_ =
        reinterpret_cast<ProcessFoldersFn>(platform::LookUpSymbol(library_, "ProcessFolders"));
    ASSERT_NE(process_, nullptr);
  }
  void TearDown() override {
    // The reverse of SetUp(): the library is unloaded while its trace file is still in place, and
    // only then does the base class remove the file.
    platform::ReleaseLibrary(library_);
    StandinTest::TearDown();
  }
  // Fills in the arguments that most listing tests do not vary: no site, zero flags, no log, query
  // or lookup functions. Without a result callback, items are still found and counted.
  int32_t List(const char* page, const ListPattern& pattern, ItemCallback callback = &BracketItem,
               SetResultFn set_result = nullptr) {
    return process_("", page, 0, 1, &pattern, 0, 0, callback, nullptr, nullptr, set_result,
                    nullptr);
  }
  platform::LibraryHandle library_ = nullptr;
  ProcessFoldersFn process_ = nullptr;
};

TEST_F(ProcessFoldersTest, ListsLanguageOptionsInPageOrder) {
  // The language listing: the link marker repeats the item marker.
  const ListPattern pattern = {
      "<option value=\"", "", "<option value=\"%dlnk%\"", "", "", nullptr, nullptr, nullptr};
  const char page[] =
      "<select>\n<option value=\"en-us\">English</option>\n"
      "<option value=\"de-de\">Deutsch</option>\n<option value=\"fr-fr\">Fran</option>\n</select>";
  // The text before "%dlnk%" is the item marker itself, so the link must be searched from the
  // start of the marker and not from behind it. Otherwise no option would find its link within its
  // own stretch.
  EXPECT_EQ(List(page, pattern), 3);
  EXPECT_EQ(g_items, (std::vector<std::string>{"en-us", "de-de", "fr-fr"}));
  EXPECT_TRUE(g_results.empty());
}

TEST_F(ProcessFoldersTest, FileListingHandsEachOutputToTheHost) {
  const ListPattern pattern = {"<td class=\"file-name\"",
                               "",
                               "file-link\"><a href=\"%dlnk%\"",
                               "",
                               "<td class=\"file-size\">%fsize%</td>",
                               "",
                               "tessaly_com",
                               "https://www.tessaly.com/en-us/download/details.aspx?id=1"};
  const char page[] =
      "<tr><td class=\"file-name\">a</td><td class=\"file-link\"><a href=\"http://x/a b\">"
      "</a></td></tr>\n"
      "<tr><td class=\"file-name\">b</td><td class=\"file-link\"><a href=\"http://x/b\">"
      "</a></td></tr>";
  EXPECT_EQ(process_("tessaly.com", page, 0, 1, &pattern, 268, 1, &BracketItem, nullptr, nullptr,
                     &RecordResult, nullptr),
            2);
  EXPECT_EQ(g_items, (std::vector<std::string>{"http://x/a b", "http://x/b"}));
  // What the item callback wrote goes to the result callback with "|0" added, one call per item.
  // The space in the first link comes through unchanged, and the missing file-size cells do not
  // keep the items from being listed.
  EXPECT_EQ(g_results, (std::vector<std::string>{"<http://x/a b>|0", "<http://x/b>|0"}));
}

TEST_F(ProcessFoldersTest, ItemsAreFoundOnlyWithinTheirOwnStretch) {
  const ListPattern pattern = {"<i>",   nullptr, "[%dlnk%]", nullptr,
                               nullptr, nullptr, nullptr,    nullptr};
  struct Case {
    const char* page;
    std::vector<std::string> items;
  } cases[] = {
      {"<i>[a]<i>[b]", {"a", "b"}},
      // The link of the first item lies behind the second item marker.
      {"<i>x<i>[b]", {"b"}},
      // The suffix only behind the next item marker: no item.
      {"<i>[a<i>]", {}},
      {"[a]<i>", {}},
      {"<i>[]", {""}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page ? c.page : "(null)");
    // SetUp() runs once for the whole table, so items of the case before must be dropped here.
    g_items.clear();
    EXPECT_EQ(List(c.page, pattern), static_cast<int32_t>(c.items.size()));
    EXPECT_EQ(g_items, c.items);
  }
}

TEST_F(ProcessFoldersTest, ListsNothingWithoutMarkerPlaceOrCallback) {
  const char page[] = "<i>[a]<i>[b]";
  const ListPattern no_item = {"", "", "[%dlnk%]", "", "", "", "", ""};
  const ListPattern null_item = {nullptr, "", "[%dlnk%]", "", "", "", "", ""};
  const ListPattern no_place = {"<i>", "", "[]", "", "", "", "", ""};
  const ListPattern null_link = {"<i>", "", nullptr, "", "", "", "", ""};
  // The page would give two items with a usable pattern, so the 0 comes from the pattern alone: an
  // empty or null item marker, a link marker without "%dlnk%", or a null link marker.
  for (const ListPattern* pattern : {&no_item, &null_item, &no_place, &null_link}) {
    EXPECT_EQ(List(page, *pattern), 0);
  }
  const ListPattern good = {"<i>", "", "[%dlnk%]", "", "", "", "", ""};
  // Here the pattern is usable and only the item callback is missing. The result callback is
  // passed so that a stray call to it would show in g_results.
  EXPECT_EQ(List(page, good, nullptr, &RecordResult), 0);
  EXPECT_EQ(
      process_("", page, 0, 1, nullptr, 0, 0, &BracketItem, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(g_items.empty());
  EXPECT_TRUE(g_results.empty());
}

// --- Trace ---

TEST_F(StandinTest, TraceRecordsEveryEventAsALine) {
  // Only the address of this variable matters; it is passed as the query argument and looked for
  // in the trace.
  int token = 0;
  {
    // The inner blocks release one library before the next is loaded, which fixes the order of the
    // load and unload lines and completes them before the trace is read.
    LoadedLibrary orvel(BinDir() / "orveladdon.dll");
    auto init = reinterpret_cast<InitFn>(platform::LookUpSymbol(orvel.handle, "Init"));
    auto extract =
        reinterpret_cast<ExtractStringFn>(platform::LookUpSymbol(orvel.handle, "ExtractString"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(extract, nullptr);
    EXPECT_EQ(init(&RecordResult, nullptr, nullptr, 1, "/opt/host/", 4242), 1);
    init(nullptr, nullptr, nullptr, 0, nullptr, -1);
    char buffer[16] = {};
    extract("<b>X</b>", "<b>", "</b>", 1, buffer, 15);
    // The null start marker makes this found=0. The size is traced as passed, -3, and not as the 0
    // it counts as when cutting.
    extract("<b>X</b>", nullptr, "</b>", 7, buffer, -3);
  }
  {
    LoadedLibrary tarn(BinDir() / "tarnwell.dll");
    auto process =
        reinterpret_cast<ProcessFoldersFn>(platform::LookUpSymbol(tarn.handle, "ProcessFolders"));
    ASSERT_NE(process, nullptr);
    const ListPattern pattern = {"<i>", "", "[%dlnk%]", "", "", nullptr, nullptr, nullptr};
    process("tessaly.com", "<i>[a]", 0, 1, &pattern, 268, 1, &BracketItem, &RecordResult, &token,
            &RecordResult, nullptr);
  }
  // Addresses change from run to run, so the expected text is made with the libraries' own
  // formatting function.
  const std::string record = standin::TraceAddress(reinterpret_cast<const void*>(&RecordResult));
  // Null and empty texts must stay distinguishable: the empty LinkMarker2 is traced as nothing
  // behind "=", the null SizeMarker2 as "(null)". Page texts appear only as their length, 8 for
  // "<b>X</b>" and 6 for "<i>[a]".
  EXPECT_EQ(TraceLines(),
            (std::vector<std::string>{
                "orveladdon\tload",
                "Init\tlogLine=" + record +
                    "\twriteTextFile=(null)\tgetProc=(null)\tdebug=1"
                    "\taddonDir=/opt/host/\tthreadId=4242",
                "Init\tlogLine=(null)\twriteTextFile=(null)\tgetProc=(null)\tdebug=0"
                "\taddonDir=(null)\tthreadId=-1",
                "ExtractString\tpageLength=8\tstart=<b>\tend=</b>\tone=1\tsize=15\tfound=1",
                "ExtractString\tpageLength=8\tstart=(null)\tend=</b>\tone=7\tsize=-3\tfound=0",
                "orveladdon\tunload",
                "tarnwell\tload",
                "ProcessFolders\tsite=tessaly.com\tpageLength=6\targ3=0\targ4=1\tItemMarker=<i>"
                "\tItemMarker2=\tLinkMarker=[%dlnk%]\tLinkMarker2=\tSizeMarker=\tSizeMarker2=(null)"
                "\tCallerName=(null)\tPageLink=(null)\tflags=268\tdebug=1\tcallback=" +
                    standin::TraceAddress(reinterpret_cast<const void*>(&BracketItem)) +
                    "\tlogLine=" + record + "\taddQuery=" + standin::TraceAddress(&token) +
                    "\tsetResult=" + record + "\tgetProc=(null)",
                "Item\ta\treturned=3\tbuffer=<a>",
                "tarnwell\tunload",
            }));
}

// The variants keep the usual file names and differ only by folder, so they can take the place of
// the full libraries. Each must load normally and fail only at the symbol lookup; the first one
// still exports Init.
TEST_F(StandinTest, VariantsLackTheirExportAndStillTrace) {
  {
    LoadedLibrary orvel(BinDir() / "variants" / "no-extract" / "orveladdon.dll");
    ASSERT_NE(orvel.handle, nullptr);
    EXPECT_NE(platform::LookUpSymbol(orvel.handle, "Init"), nullptr);
    EXPECT_EQ(platform::LookUpSymbol(orvel.handle, "ExtractString"), nullptr);
  }
  {
    LoadedLibrary tarn(BinDir() / "variants" / "no-process" / "tarnwell.dll");
    ASSERT_NE(tarn.handle, nullptr);
    EXPECT_EQ(platform::LookUpSymbol(tarn.handle, "ProcessFolders"), nullptr);
  }
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{"orveladdon\tload", "orveladdon\tunload",
                                                    "tarnwell\tload", "tarnwell\tunload"}));
}

// The library is loaded by its full path but looked up by file name. The second check also depends
// on earlier tests in the same process having released tarnwell.dll.
TEST_F(StandinTest, ABareNameFindsTheCopyAlreadyLoaded) {
  LoadedLibrary orvel(BinDir() / "orveladdon.dll");
  ASSERT_NE(orvel.handle, nullptr);
  EXPECT_TRUE(platform::IsModulePresent("orveladdon.dll"));
  EXPECT_FALSE(platform::IsModulePresent("tarnwell.dll"));
}

TEST_F(StandinTest, AskingWhetherALibraryIsPresentTakesNoReference) {
  {
    LoadedLibrary orvel(BinDir() / "orveladdon.dll");
    ASSERT_NE(orvel.handle, nullptr);
    EXPECT_TRUE(platform::IsModulePresent("orveladdon.dll"));
    EXPECT_TRUE(platform::IsModulePresent("orveladdon.dll"));
  }
  // Had either query kept a reference, the release at the end of the block would not have been the
  // last one: the library would still be present and its unload line missing.
  EXPECT_FALSE(platform::IsModulePresent("orveladdon.dll"));
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{"orveladdon\tload", "orveladdon\tunload"}));
}

TEST_F(StandinTest, ReleasedLibrariesLeaveTheProcess) {
  { LoadedLibrary orvel(BinDir() / "orveladdon.dll"); }
  { LoadedLibrary tarn(BinDir() / "tarnwell.dll"); }
  // The blocks above load and release at once. A reference left behind by an earlier test in this
  // process would make these checks fail as well.
  EXPECT_FALSE(platform::IsModulePresent("orveladdon.dll"));
  EXPECT_FALSE(platform::IsModulePresent("tarnwell.dll"));
}

}  // namespace
