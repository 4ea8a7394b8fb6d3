// A host may load and release the plug-in many times in one process: each
// time it must come up fresh, do its work, and leave nothing of itself or of
// its add-on libraries behind once released.
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "platform/process_probe.h"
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

// One library that a host, or the plug-in for its add-ons, loads and releases
// over and over in one process.
struct ReloadCase {
  const char* name;
  const char* folder;  // under the plug-in's folder; "" for the folder itself
  const char* file;
  int loads;
  // Every this many loads of the plug-in, PlgInit, a request that loads both
  // add-on libraries, and PlgDestroy; 0 for a bare load and release.
  int request_every;
};

std::string CaseName(const ::testing::TestParamInfo<ReloadCase>& info) { return info.param.name; }
void PrintTo(const ReloadCase& param, std::ostream* out) { *out << param.name; }

// What a release must leave as it was. A thread-local storage slot, a handle
// or a thread that is never freed shows as one more for every load. Private
// memory moves by a page or two as the heap grows and keeps freed blocks for
// reuse; a leak of 64 bytes a load comes to five times this slack over 5,000
// loads.
constexpr uint64_t kAllocatorSlackBytes = 64 * 1024;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory back in its quarantine.
constexpr bool kPrivateMemoryIsMeaningful = false;
#else
constexpr bool kPrivateMemoryIsMeaningful = true;
#endif

class ReloadTest : public ::testing::TestWithParam<ReloadCase> {
 protected:
  void SetUp() override {
    // A work folder of each case's own: natively the cases run side by side.
    work_dir_ = BinDir() + "release-reload-" + GetParam().name + PathSeparator();
    std::filesystem::create_directories(work_dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(work_dir_, ignored);
  }

  // One load and release of the case's library, with a request when `serve`.
  void Cycle(const std::string& path, bool serve) {
    const ReloadCase& param = GetParam();
    if (param.request_every == 0) {
      platform::LibraryHandle library = platform::LoadLibraryFile(path.c_str());
      ASSERT_NE(library, nullptr) << path;
      platform::ReleaseLibrary(library);
      return;
    }
    refhost::PluginModule module;
    std::string error;
    ASSERT_TRUE(refhost::LoadPluginModule(path, &module, &error)) << error;
    if (serve) {
      refhost::ResetHost();
      ServeRequest();
      EXPECT_EQ(refhost::InitPlugin(module, 0, work_dir_), 0);
      module.get_direct_link(kDetailsLink);
      EXPECT_EQ(module.destroy(), 0);
      EXPECT_THAT(refhost::Host().results, ::testing::Contains(std::string(kFile) + "|0"));
    }
    refhost::UnloadPluginModule(&module);
  }

  std::string work_dir_;
};

TEST_P(ReloadTest, LeavesNothingBehind) {
  const ReloadCase& param = GetParam();
  const std::string path =
      (std::filesystem::path(PluginDir()) / param.folder / param.file).make_preferred().string();
  ASSERT_THAT(ModulesPresent(), IsEmpty()) << "already loaded before the test";

  // The first loads set up what the system keeps for the rest of the process
  // (the loader's and the C run time's own tables), and the first request the
  // host's; the figures are read after them.
  for (int cycle = 0; cycle < 3; ++cycle) {
    Cycle(path, true);
    if (HasFatalFailure()) return;
  }
  const platform::ProcessFigures before = platform::ReadProcessFigures();
  // A process has about a thousand slots: a leak of one a load ends it long
  // before the last load, so the slot is watched on the way, to stop in time
  // and say so.
  constexpr int kWatchEvery = 100;
  int loads = 0;
  while (loads < param.loads) {
    ++loads;
    Cycle(path, param.request_every != 0 && loads % param.request_every == 0);
    if (HasFatalFailure()) {
      ADD_FAILURE() << "at load " << loads;
      return;
    }
    if (loads % kWatchEvery == 0 &&
        platform::ReadProcessFigures().next_tls_slot != before.next_tls_slot) {
      break;
    }
  }
  const platform::ProcessFigures after = platform::ReadProcessFigures();
  EXPECT_THAT(ModulesPresent(), IsEmpty()) << "still loaded after its release";

  EXPECT_EQ(after.next_tls_slot, before.next_tls_slot)
      << "thread-local storage slots left allocated after " << loads << " loads";
  if (before.has_handle_count && after.has_handle_count) {
    EXPECT_EQ(after.handle_count, before.handle_count)
        << "handles left open after " << loads << " loads";
  } else {
    std::printf("[   NOTE   ] this system gives no handle count: handles not checked\n");
  }
  if (before.has_thread_count && after.has_thread_count) {
    EXPECT_EQ(after.thread_count, before.thread_count)
        << "threads left running after " << loads << " loads";
  } else {
    std::printf("[   NOTE   ] this system gives no thread count: threads not checked\n");
  }
  if (kPrivateMemoryIsMeaningful) {
    EXPECT_LE(after.private_bytes, before.private_bytes + kAllocatorSlackBytes)
        << "private memory grew from " << before.private_bytes << " to " << after.private_bytes
        << " bytes over " << loads << " loads";
  } else {
    std::printf("[   NOTE   ] under AddressSanitizer: private memory not checked\n");
  }
}

// The plug-in as a host that reloads it loads it, and each add-on library as
// the plug-in loads it on every request, also the variants without an export.
INSTANTIATE_TEST_SUITE_P(Libraries, ReloadTest,
                         ::testing::Values(ReloadCase{"Plugin", "", kPluginFile, 5000, 100},
                                           ReloadCase{"Orveladdon", "", "orveladdon.dll", 5000, 0},
                                           ReloadCase{"Tarnwell", "", "tarnwell.dll", 5000, 0},
                                           ReloadCase{"OrveladdonNoExtract", "variants/no-extract",
                                                      "orveladdon.dll", 1000, 0},
                                           ReloadCase{"TarnwellNoProcess", "variants/no-process",
                                                      "tarnwell.dll", 1000, 0}),
                         CaseName);

}  // namespace
}  // namespace hosttest
