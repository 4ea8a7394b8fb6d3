// A host may load and release the plug-in many times in one process: each
// time it must come up fresh, do its work, and leave nothing of itself or of
// its add-on libraries behind once released.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "reference_host/reference_host.h"
#include "tests/host_fixture.h"
#include "tests/site_pages.h"

namespace hosttest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kRegistrationLine[] =
    "//tessaly.com/\n//www.tessaly.com/\n/download.tessaly.com/download/|1355";
constexpr char kDetailsLink[] = "https://www.tessaly.com/en-us/download/details.aspx?id=7";
constexpr char kConfirmation[] = "https://www.tessaly.com/en-us/download/confirmation.aspx?id=7";
constexpr char kFile[] = "https://download.tessaly.com/download/f.exe";

// A details page that lists two languages, so that both add-on libraries
// are loaded during the request.
constexpr char kDetailsPage[] =
    "<html><body><select id=\"lang\">\n"
    "  <option value=\"en-us\">English</option>\n"
    "  <option value=\"de-de\">Deutsch</option>\n"
    "</select></body></html>\n";

// The plug-in and the add-on libraries that are still in the process.
std::vector<std::string> ModulesPresent() {
  std::vector<std::string> present;
  for (const char* name : {kPluginFile, "orveladdon.dll", "tarnwell.dll"}) {
    if (platform::IsModulePresent(name)) present.push_back(name);
  }
  return present;
}

void ServeRequest() {
  refhost::HostData& host = refhost::Host();
  host.exe_name = PluginDir() + "host.exe";
  host.plg_name = "tessaly_com";
  host.pages[kDetailsLink] = {kDetailsPage, kDetailsLink, ""};
  host.pages[kConfirmation] = {SingleFilePage(kFile), kConfirmation, ""};
}

TEST(ReleaseLoadTest, LoadsAndUnloadsAHundredTimes) {
  ASSERT_THAT(ModulesPresent(), IsEmpty()) << "already loaded before the test";
  // A work folder of this build's own, so that two builds' runs never meet.
  const std::string work_dir = BinDir() + "release-load-work" + PathSeparator();
  std::filesystem::create_directories(work_dir);

  for (int cycle = 1; cycle <= 100; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    refhost::ResetHost();
    ServeRequest();
    refhost::PluginModule module;
    std::string error;
    ASSERT_TRUE(refhost::LoadPluginModule(PluginDir() + kPluginFile, &module, &error)) << error;
    EXPECT_EQ(refhost::InitPlugin(module, 0, work_dir), 0);
    module.get_direct_link(kDetailsLink);
    EXPECT_EQ(module.destroy(), 0);
    refhost::UnloadPluginModule(&module);

    // Registered once and resolved, as on the first load.
    EXPECT_THAT(refhost::Host().results, ElementsAre(kRegistrationLine, std::string(kFile) + "|0"));
    // Natively a library with a unique symbol (STB_GNU_UNIQUE) is never
    // unloaded; -fno-gnu-unique avoids them.
    ASSERT_THAT(ModulesPresent(), IsEmpty()) << "still loaded after its release";
  }
  std::error_code ignored;
  std::filesystem::remove_all(work_dir, ignored);
}

}  // namespace
}  // namespace hosttest
