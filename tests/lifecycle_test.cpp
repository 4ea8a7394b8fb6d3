// Binding to the host, the host identity, the About box and the release of
// the libraries, through the exports.
#include <filesystem>

#include "tests/host_fixture.h"

namespace hosttest {
namespace {

using ::testing::ElementsAre;

// Drives the plug-in through its exports against a scripted host: a test sets the host's version,
// names and pages, calls Init and then Resolve, and compares what the host recorded. The reported
// version decides how far the binding goes: registration starts at 1355, and asking the host for
// its names at 1921. Registering hosts below 1921 have add-ons loaded from the work directory,
// later ones from the folder in the executable's name. The last test loads renamed copies of the
// plug-in itself, because there the name must come from the module's file.
constexpr char kRegistrationLine[] =
    "//tessaly.com/\n//www.tessaly.com/\n/download.tessaly.com/download/|1355";

// One input and the two outcomes expected of it. No row asks for the identity without registering.
struct VersionCase {
  int32_t reported;    // what "GetVersion" answers
  bool registers;      // registration line sent, FetchPage bound
  bool asks_identity;  // "GetExeName" and "GetPlgName" used
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version " << c.reported; }

// PluginTest is already a fixture, so only the parameter interface is added.
class HostVersionTest : public PluginTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(HostVersionTest, RegistersAndNamesAsTheVersionSays) {
  const VersionCase& c = GetParam();
  host().version = c.reported;
  EXPECT_EQ(Init(1), 0);

  // The whole call list is compared, so order counts: the version is looked up and asked first,
  // the identity follows, and the registration line is sent last.
  std::vector<std::string> expected_calls = {"GetProc:GetVersion", "GetVersion"};
  if (c.asks_identity) {
    expected_calls.insert(expected_calls.end(),
                          {"GetProc:GetExeName", "GetExeName", "GetProc:GetPlgName", "GetPlgName"});
  }
  if (c.registers) expected_calls.push_back("SetResult");
  EXPECT_EQ(host().calls, expected_calls);
  if (c.registers) {
    EXPECT_THAT(host().results, ElementsAre(kRegistrationLine));
  } else {
    EXPECT_TRUE(host().results.empty());
  }

  // Only a registered plug-in fetches anything.
  host().calls.clear();
  EXPECT_EQ(Resolve("https://www.tessaly.com/en-us/download/details.aspx?id=1"),
            c.registers ? 1 : 0);
  EXPECT_EQ(host().fetched.size(), c.registers ? 1u : 0u);
}

// The rows stand on both sides of the thresholds, 1354/1355 and 1920/1921. The others fit a
// version read as the signed low 16 bits: 0x10801 gives 0x0801 = 2049 and does everything, while
// 0x8000, 0xFFFF and 0x7FFF8000 give -32768, -1 and -32768 and do not register, although as 32-bit
// values they exceed 1921.
INSTANTIATE_TEST_SUITE_P(
    Versions, HostVersionTest,
    ::testing::Values(VersionCase{0, false, false}, VersionCase{1354, false, false},
                      VersionCase{1355, true, false}, VersionCase{1920, true, false},
                      VersionCase{1921, true, true}, VersionCase{0x10801, true, true},
                      VersionCase{0x8000, false, false}, VersionCase{0xFFFF, false, false},
                      VersionCase{0x7FFF8000, false, false}, VersionCase{-1, false, false}),
    [](const ::testing::TestParamInfo<VersionCase>& param_info) {
      const int32_t v = param_info.param.reported;
      // Test names may not contain a minus sign, so -1 becomes "minus1". Widening before the
      // negation keeps the smallest int32_t from overflowing.
      return v < 0 ? "minus" + std::to_string(-static_cast<int64_t>(v)) : std::to_string(v);
    });

// The debug flag's lowest byte decides, and only on a registering host.
TEST_F(PluginTest, DebugFlagIsTheLowestByte) {
  struct {
    int32_t version;
    int32_t flag;
    // 256 is 0x100, whose lowest byte is 0, so nothing is dumped; 0x101 ends in 1 and dumps. The
    // 1354 row has the flag set but a host too old to register.
    bool dumps;
  } cases[] = {{2049, 1, true},  {2049, 255, true},   {2049, 256, false},
               {2049, 0, false}, {2049, 0x101, true}, {1354, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " flag " + std::to_string(c.flag));
    // The reset comes before the row's settings, and makes the file count below that row's alone.
    refhost::ResetHost();
    host().version = c.version;
    host().exe_name = BinDir() + "host.exe";
    ServePage("https://www.tessaly.com/en-us/download/details.aspx?id=1",
              "the page you requested cannot be found");
    Init(c.flag);
    Resolve("https://www.tessaly.com/en-us/download/details.aspx?id=1");
    EXPECT_EQ(host().written_files.size(), c.dumps ? 1u : 0u);
  }
}

TEST_F(PluginTest, IdentityFromTheHostOnNewHosts) {
  host().exe_name = "C:\\Tools\\host.exe";
  host().plg_name = "My Plugin";
  Init();
  // Entries 0 and 1 are the lookup and the call of "GetVersion", so index 2 is the first thing
  // asked after the version.
  EXPECT_EQ(host().calls[2], "GetProc:GetExeName");
  // The add-on directory is the program's folder: nothing loads from C:\Tools\.
  ServePage("https://www.tessaly.com/en-us/download/details.aspx?id=1", "<html></html>");
  EXPECT_EQ(Resolve("https://www.tessaly.com/en-us/download/details.aspx?id=1"), 0);
  EXPECT_EQ(host().log.back(), "Error loading add-on library!");
}

TEST_F(PluginTest, AddonDirIsTheExeNamesFolder) {
  host().exe_name = BinDir() + "host.exe";
  Init();
  ServePage("https://www.tessaly.com/en-us/download/details.aspx?id=1", "<html></html>");
  Resolve("https://www.tessaly.com/en-us/download/details.aspx?id=1");
  const auto inits = TraceOf("Init");
  // Stops the test here if the add-on was not initialised exactly once, as the next line indexes
  // the first entry.
  ASSERT_EQ(inits.size(), 1u);
  // Only "host.exe" is cut off: the separator before it stays, as BinDir() ends in one.
  EXPECT_EQ(inits[0].values.at("addonDir"), BinDir());
}

TEST_F(PluginTest, ExeNameWithoutSeparatorGivesNoAddonDir) {
  host().exe_name = "host.exe";
  Init();
  ServePage("https://www.tessaly.com/en-us/download/details.aspx?id=1", "<html></html>");
  Resolve("https://www.tessaly.com/en-us/download/details.aspx?id=1");
  // A bare "orveladdon.dll" is not in the test's search path natively; under
  // Wine the program's folder is searched first and finds it. Either way the
  // load went to the bare name.
  const auto inits = TraceOf("Init");
  if (!inits.empty()) {
    EXPECT_EQ(inits[0].values.at("addonDir"), "");
  }
}

// Older hosts: the add-on directory is the work directory.
TEST_F(PluginTest, OlderHostsLoadAddonsFromTheWorkDir) {
  namespace fs = std::filesystem;
  // The add-on must lie in the work directory for the load to succeed there. 1920 is the last
  // version that is not asked for its names, so no executable folder is known.
  fs::copy_file(BinDir() + "orveladdon.dll", work_dir_ + "orveladdon.dll");
  host().version = 1920;
  Init();
  ServePage("https://www.tessaly.com/en-us/download/details.aspx?id=1", "<html></html>");
  Resolve("https://www.tessaly.com/en-us/download/details.aspx?id=1");
  const auto inits = TraceOf("Init");
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_EQ(inits[0].values.at("addonDir"), work_dir_);
}

// The one export here that acts without Init: it shows its box, whereas those in
// ExportsBeforeInitDoNothing leave the host untouched.
TEST_F(PluginTest, AboutBoxNeedsNoInit) {
  EXPECT_EQ(plugin().get_about(), 0);
  ASSERT_EQ(host().message_boxes.size(), 1u);
  const refhost::MessageBoxCall& box = host().message_boxes[0];
  EXPECT_EQ(box.caption, "About");
  EXPECT_EQ(box.type, 0x40u);
  // rfind from position 0 is a prefix test. The size check after it demands further text without
  // fixing its wording.
  EXPECT_EQ(box.text.rfind("Plugin tessaly v 1.6\r\n", 0), 0u) << box.text;
  EXPECT_GT(box.text.size(), std::string("Plugin tessaly v 1.6\r\n").size());
}

TEST_F(PluginTest, ExportsBeforeInitDoNothing) {
  EXPECT_EQ(Resolve("https://download.tessaly.com/download/a/b.exe"), 0);
  EXPECT_EQ(Resolve("https://www.tessaly.com/en-us/download/details.aspx?id=1"), 0);
  EXPECT_EQ(plugin().get_options(), 0);
  EXPECT_EQ(plugin().on_success("a", "b", "c"), 0);
  EXPECT_EQ(plugin().destroy(), 0);
  EXPECT_TRUE(host().calls.empty());
  EXPECT_TRUE(host().message_boxes.empty());
}

// Init still answers 0, so its return value does not tell a host that registered from one that did
// not; the empty results do.
TEST_F(PluginTest, MissingVersionServiceCountsAsZero) {
  host().withheld_services = {"GetVersion"};
  EXPECT_EQ(Init(), 0);
  EXPECT_TRUE(host().results.empty());
  EXPECT_EQ(Resolve("https://download.tessaly.com/download/a/b.exe"), 0);
  EXPECT_TRUE(host().results.empty());
}

TEST_F(PluginTest, DestroyTwice) {
  Init();
  EXPECT_EQ(plugin().destroy(), 0);
  EXPECT_EQ(plugin().destroy(), 0);
}

// A plug-in file named like the host's own plug-ins: ".plg" goes, in any case
// and wherever it stands. The name shows as the section of the options the
// plug-in reads.
TEST(PluginNameTest, FromTheModuleFileName) {
  namespace fs = std::filesystem;
  // Every ".plg" is removed, not just a final extension: "x.PlG.pLg" loses both and leaves "x",
  // and "tessaly.plg.bak" closes up to "tessaly.bak". The case of what remains is kept.
  struct {
    const char* file_name;
    const char* plugin_name;
  } cases[] = {{"Tessaly_Com.PLG", "Tessaly_Com"},
               {"tessaly.plg.bak", "tessaly.bak"},
               {"tessaly_com.plg", "tessaly_com"},
               {"x.PlG.pLg", "x"}};
  const fs::path dir = fs::temp_directory_path() / "tessaly-plugin-name";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // At version 1355 the add-on is loaded from the work directory, which is this folder, so it has
  // to lie beside the plug-in copies.
  fs::copy_file(BinDir() + "orveladdon.dll", dir / "orveladdon.dll");
  const std::string link = "https://www.tessaly.com/en-us/download/details.aspx?id=1";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    const fs::path copy = dir / c.file_name;
    // Where file names ignore case, "tessaly_com.plg" is the file that "Tessaly_Com.PLG" left
    // behind, and copying without overwriting would throw.
    fs::copy_file(BinDir() + kPluginFile, copy, fs::copy_options::overwrite_existing);
    refhost::ResetHost();
    refhost::HostData& host = refhost::Host();
    // This version registers but is below 1921, so the host is not asked for a plug-in name and
    // the file name has to supply it.
    host.version = 1355;
    host.pages[link] = refhost::Page{"<html></html>", link, ""};
    refhost::PluginModule module;
    std::string error;
    ASSERT_TRUE(refhost::LoadPluginModule(copy.string(), &module, &error)) << error;
    refhost::InitPlugin(module, 0, dir.string() + PathSeparator());
    module.get_direct_link(link.c_str());
    module.destroy();
    // Destroy runs first, while the code is still loaded. Windows does not let a loaded module's
    // file be overwritten, so the unload must also precede the next copy.
    refhost::UnloadPluginModule(&module);
    // What was unloaded is empty: nothing of the module is called again.
    EXPECT_EQ(module.library, nullptr);
    EXPECT_EQ(refhost::InitPlugin(module, 0, dir.string()), 0);
    ASSERT_FALSE(host.option_reads.empty());
    EXPECT_EQ(host.option_reads[0].section, c.plugin_name);
    EXPECT_EQ(host.option_reads[0].key, "PromptForLanguage");
  }
  // With an error code, a failed clean-up does not throw and so cannot fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace hosttest
