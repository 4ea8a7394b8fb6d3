/*
 * Gives each plug-in test a reset reference host, an empty work folder with a trace file path in
 * it, and a loaded plug-in module, and takes them down again. Tests put pages into the host's map,
 * call the plug-in through its function table and read back the trace. SetUp only loads the
 * plug-in; initialising it is left to the test. Trace parses the file anew at each call, and the
 * other trace readers filter or shorten its result.
 */
#include "tests/host_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host_platform.h"
#include "standins/trace.h"
#include "text/text.h"

namespace hosttest {

std::string BinDir() { return text::PathPart(platform::ProgramFilePath()); }

std::string PathSeparator() {
#ifdef _WIN32
  return "\\";
#else
  return "/";
#endif
}

std::string PluginDir() {
#ifdef TESSALY_TEST_PROGRAM_IN_SUBFOLDER
  const std::string bin = BinDir();
  // The trailing separator has to go first, or PathPart would return the same folder: "/b/tests/"
  // becomes "/b/tests", then "/b/".
  return text::PathPart(bin.substr(0, bin.size() - 1));
#else
  return BinDir();
#endif
}

std::string Address(const void* address) { return standin::TraceAddress(address); }

namespace {

// Empty fields are kept, and an empty line gives one empty field, so the result always has a
// front().
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A fresh, empty folder of its own for each test, also where two test
// programs that run at the same time share a test.
std::string MakeTempDir() {
  namespace fs = std::filesystem;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "tessaly-" + text::FilePart(platform::ProgramFilePath()) + "-" +
                     info->test_suite_name() + "-" + info->name();
  // Names of parameterised tests contain '/', which would otherwise make nested folders.
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  const fs::path dir = fs::temp_directory_path() / name;
  // Clears what a run that ended before TearDown left behind.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string() + PathSeparator();
}

}  // namespace

void PluginTest::SetUp() {
  refhost::ResetHost();
  work_dir_ = MakeTempDir();
  trace_path_ = work_dir_ + "standins.trace";
  // Set before the module is loaded, so that the path is already in place for whatever runs during
  // loading.
  platform::SetEnvVar("TESSALY_STANDIN_TRACE", trace_path_.c_str());
  host().version = refhost::kDefaultHostVersion;
  host().exe_name = PluginDir() + "host.exe";
  host().plg_name = "tessaly_com";
  std::string error;
  ASSERT_TRUE(refhost::LoadPluginModule(PluginDir() + kPluginFile, &plugin_, &error)) << error;
}

void PluginTest::TearDown() {
  // TearDown also runs after a failed load in SetUp, when destroy may be null. The call must come
  // before the unload, as its code lies in the module.
  if (plugin_.destroy != nullptr) plugin_.destroy();
  refhost::UnloadPluginModule(&plugin_);
  std::error_code ignored;
  std::filesystem::remove_all(work_dir_, ignored);
}

int32_t PluginTest::Init(int32_t debug) { return refhost::InitPlugin(plugin_, debug, work_dir_); }

int32_t PluginTest::Resolve(const std::string& link) {
  return plugin_.get_direct_link(link.c_str());
}

void PluginTest::ServePage(const std::string& url, const std::string& text,
                           const std::string& location, const std::string& headers) {
  refhost::Page page;
  page.text = text;
  // An empty location stands for a page that was not redirected, so its own address is reported.
  page.location = location.empty() ? url : location;
  page.headers = headers;
  host().pages[url] = page;
}

std::string PluginTest::FixturePage(const std::string& name) {
  std::ifstream in(std::string(TESSALY_FIXTURES_DIR) + "/pages/" + name, std::ios::binary);
  // Not fatal: the test goes on with an empty page and is still marked as failed.
  EXPECT_TRUE(in.good()) << "missing fixture page " << name;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Events come in file order, and a trace file that does not exist gives none.
std::vector<TraceEvent> PluginTest::Trace() const {
  std::vector<TraceEvent> events;
  std::ifstream in(trace_path_, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields = SplitTabs(line);
    TraceEvent event;
    event.name = fields.front();
    for (size_t i = 1; i < fields.size(); ++i) {
      event.fields.push_back(fields[i]);
      const size_t equals = fields[i].find('=');
      // Splits at the first '=' only: "a=b=c" gives the key "a" with the value "b=c". A repeated
      // key keeps its last value, while `fields` holds every field whole.
      if (equals != std::string::npos) {
        event.values[fields[i].substr(0, equals)] = fields[i].substr(equals + 1);
      }
    }
    events.push_back(event);
  }
  return events;
}

std::vector<TraceEvent> PluginTest::TraceOf(const std::string& name) const {
  std::vector<TraceEvent> matching;
  for (const TraceEvent& event : Trace()) {
    if (event.name == name) matching.push_back(event);
  }
  return matching;
}

std::vector<std::string> PluginTest::TraceNames() const {
  std::vector<std::string> names;
  for (const TraceEvent& event : Trace()) {
    // Load and unload events share a name, so the first field is added to tell them apart.
    const bool is_lifecycle =
        !event.fields.empty() && (event.fields[0] == "load" || event.fields[0] == "unload");
    names.push_back(is_lifecycle ? event.name + " " + event.fields[0] : event.name);
  }
  return names;
}

}  // namespace hosttest
