// Copies of both add-on libraries planted in the current directory, and an
// AddonDir that the host left empty in each of the three ways it can: the
// plug-in never loads a planted copy, on any ending of a request that loads an
// add-on library.
//
// Built into two programs. Beside the program (host_test) the bare-name loads
// find the genuine libraries in the program's folder, so every ending is
// reached. From a folder of its own (isolated_test) they find nothing there,
// and every request ends at the add-on library: the plain search order would
// have gone on to the current directory.
#include <filesystem>

#include "platform/host_platform.h"
#include "tests/host_fixture.h"
#include "tests/site_pages.h"

namespace hosttest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

#ifdef TESSALY_TEST_PROGRAM_IN_SUBFOLDER
constexpr bool kAddonsBesideProgram = false;
#else
constexpr bool kAddonsBesideProgram = true;
#endif

constexpr char kTitle[] = "Plugin tessaly v 1.6";

// How the host leaves AddonDir empty.
enum class EmptyAddonDir { kExeNameWithheld, kExeNameSilent, kBareExeName };

std::string NameOf(const ::testing::TestParamInfo<EmptyAddonDir>& info) {
  switch (info.param) {
    case EmptyAddonDir::kExeNameWithheld:
      return "ExeNameWithheld";
    case EmptyAddonDir::kExeNameSilent:
      return "ExeNameSilent";
    case EmptyAddonDir::kBareExeName:
      return "BareExeName";
  }
  return "";
}

std::string Details(int id) {
  return "https://www.tessaly.com/en-us/download/details.aspx?id=" + std::to_string(id);
}
std::string Confirmation(const std::string& language, int id) {
  return "https://www.tessaly.com/" + language +
         "/download/confirmation.aspx?id=" + std::to_string(id);
}

// One ending of a request that got as far as loading orveladdon.dll.
struct Ending {
  const char* name;
  int id;                           // the details link's id
  const char* details_page;         // a file of fixtures/pages/
  bool has_location;                // "GetLocation" answers the details link
  const char* prompt_for_language;  // the stored option
  std::vector<std::pair<std::string, std::string>> confirmation_pages;  // (url, text)
  std::vector<std::string> results;  // what reaches the host, beside the program
  bool loads_list_library;           // beside the program
};

std::vector<Ending> Endings() {
  const std::string one = "https://download.tessaly.com/download/one.exe";
  const std::string a = "https://download.tessaly.com/download/a.msi";
  const std::string b = "https://download.tessaly.com/download/b.msi";
  return {
      {"no location", 1, "details_languages.html", false, "0", {}, {}, false},
      {"language dialog cancelled", 2, "details_languages.html", true, "1", {}, {}, true},
      {"no confirmation page", 3, "details_en_only.html", true, "0", {}, {}, false},
      {"confirmation page missing in every language",
       4,
       "details_en_only.html",
       true,
       "0",
       {{Confirmation("en-us", 4), NotFoundPage()}, {Confirmation("en-US", 4), NotFoundPage()}},
       {"%notfound%"},
       false},
      {"no file on the page",
       5,
       "details_en_only.html",
       true,
       "0",
       {{Confirmation("en-us", 5), "<p>nothing to download</p>"}},
       {},
       false},
      {"one file",
       6,
       "details_en_only.html",
       true,
       "0",
       {{Confirmation("en-us", 6), SingleFilePage(one)}},
       {one + "|0"},
       false},
      {"several files from the add-on directory",
       7,
       "details_en_only.html",
       true,
       "0",
       {{Confirmation("en-us", 7), MultiFilePage({a, b})}},
       {a + "|0", b + "|0"},
       true},
      {"several files after the language listing",
       8,
       "details_languages.html",
       true,
       "0",
       {{Confirmation("en-us", 8), MultiFilePage({a, b})}},
       {a + "|0", b + "|0"},
       true},
  };
}

class CurrentDirectoryTest : public PluginTest,
                             public ::testing::WithParamInterface<EmptyAddonDir> {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    switch (GetParam()) {
      case EmptyAddonDir::kExeNameWithheld:
        host().withheld_services.insert("GetExeName");
        break;
      case EmptyAddonDir::kExeNameSilent:
        host().silent_services.insert("GetExeName");
        break;
      case EmptyAddonDir::kBareExeName:
        host().exe_name = "host.exe";
        break;
    }
    namespace fs = std::filesystem;
    const std::string planted =
        PluginDir() + "variants" + PathSeparator() + "planted" + PathSeparator();
    for (const char* library : {"orveladdon.dll", "tarnwell.dll"}) {
      fs::copy_file(planted + library, work_dir_ + library);
    }
    previous_dir_ = fs::current_path();
    fs::current_path(work_dir_);
  }

  void TearDown() override {
    std::filesystem::current_path(previous_dir_);
    PluginTest::TearDown();
  }

  // The trace events that come from a planted copy.
  std::vector<std::string> PlantedEvents() const {
    std::vector<std::string> planted;
    for (const std::string& name : TraceNames()) {
      if (name.rfind("planted-", 0) == 0) planted.push_back(name);
    }
    return planted;
  }

  size_t Count(const std::string& event) const {
    size_t count = 0;
    for (const std::string& name : TraceNames()) count += name == event;
    return count;
  }

  std::filesystem::path previous_dir_;
};

TEST_P(CurrentDirectoryTest, PlantedCopiesAreNeverLoaded) {
#ifdef _WIN32
  if (!kAddonsBesideProgram) {
    // The plain search order would take the planted copies.
    for (const char* library : {"orveladdon.dll", "tarnwell.dll"}) {
      platform::LibraryHandle planted = platform::LoadLibraryFile(library);
      EXPECT_NE(planted, nullptr) << library;
      platform::ReleaseLibrary(planted);
    }
    EXPECT_THAT(PlantedEvents(), Contains("planted-orveladdon load"));
  }
#endif
  Init();
  for (const Ending& ending : Endings()) {
    SCOPED_TRACE(ending.name);
    platform::DeleteFileAt(trace_path_.c_str());  // each request's own events
    host().results.clear();
    host().log.clear();
    const std::string link = Details(ending.id);
    ServePage(link, FixturePage(ending.details_page));
    if (!ending.has_location) host().pages[link].location.clear();
    for (const auto& [url, text] : ending.confirmation_pages) ServePage(url, text);
    host().options[{"tessaly_com", "PromptForLanguage"}] = ending.prompt_for_language;
    host().form_replies = {""};  // a language dialog is cancelled

    EXPECT_EQ(Resolve(link), 0);

    EXPECT_THAT(PlantedEvents(), IsEmpty());
    if (kAddonsBesideProgram) {
      EXPECT_EQ(Count("orveladdon load"), 1u);
      EXPECT_EQ(Count("orveladdon unload"), 1u);
      EXPECT_EQ(Count("tarnwell load"), ending.loads_list_library ? 1u : 0u);
      EXPECT_EQ(Count("tarnwell unload"), Count("tarnwell load"));
      EXPECT_THAT(host().results, ElementsAreArray(ending.results));
    } else {
      EXPECT_THAT(host().log, ElementsAre(kTitle, "Error loading add-on library!"));
      EXPECT_THAT(TraceNames(), IsEmpty());
      EXPECT_THAT(host().results, IsEmpty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCause, CurrentDirectoryTest,
                         ::testing::Values(EmptyAddonDir::kExeNameWithheld,
                                           EmptyAddonDir::kExeNameSilent,
                                           EmptyAddonDir::kBareExeName),
                         NameOf);

}  // namespace
}  // namespace hosttest
