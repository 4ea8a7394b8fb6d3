// Run from a folder of its own, without the list library beside it: the
// plug-in must not pick up a tarnwell.dll planted in the current directory.
#include <filesystem>

#include "platform/host_platform.h"
#include "tests/host_fixture.h"

namespace hosttest {
namespace {

using ::testing::Contains;

TEST_F(PluginTest, ListLibraryInTheCurrentDirectoryIsNotLoaded) {
  namespace fs = std::filesystem;
  fs::copy_file(PluginDir() + "tarnwell.dll", work_dir_ + "tarnwell.dll");
  const fs::path previous = fs::current_path();
  fs::current_path(work_dir_);
#ifdef _WIN32
  // The plain search order would take the planted copy.
  platform::LibraryHandle planted = platform::LoadLibraryFile("tarnwell.dll");
  EXPECT_NE(planted, nullptr);
  platform::ReleaseLibrary(planted);
  platform::DeleteFileAt(trace_path_.c_str());  // what the plug-in does counts from here
#endif
  const std::string link = "https://www.tessaly.com/de-de/download/details.aspx?id=7";
  ServePage(link, FixturePage("details_languages.html"));
  Init();
  Resolve(link);
  fs::current_path(previous);

  EXPECT_THAT(host().log, Contains("tarnwell.dll not found!"));
  EXPECT_EQ(host().fetched.size(), 1u);  // no language, no confirmation page
  for (const TraceEvent& event : TraceOf("tarnwell")) {
    EXPECT_NE(event.fields.at(0), "load");
  }
  EXPECT_TRUE(TraceOf("ProcessFolders").empty());
}

}  // namespace
}  // namespace hosttest
