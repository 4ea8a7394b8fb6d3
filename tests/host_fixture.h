// A test fixture that loads the real plug-in module beside the test program,
// with the reference host and the add-on stand-ins, and reads what the
// stand-ins were asked to do.
#ifndef TESSALY_TESTS_HOST_FIXTURE_H
#define TESSALY_TESTS_HOST_FIXTURE_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "reference_host/reference_host.h"

namespace hosttest {

// The folder of the test program, ending with its separator: the plug-in, the
// stand-ins and their variants are built there.
std::string BinDir();
std::string PathSeparator();

// Where the plug-in and the stand-ins were built: the test program's folder,
// or its parent for a program built into a folder of its own.
std::string PluginDir();

// The plug-in module's file name on this platform.
#ifdef _WIN32
inline constexpr char kPluginFile[] = "tessaly_com.dll";
#else
inline constexpr char kPluginFile[] = "tessaly_com.so";
#endif

// An address as the stand-ins' trace writes it: "(null)" or "0x" + hex.
std::string Address(const void* address);
template <typename Function>
std::string AddressOf(Function function) {
  return Address(reinterpret_cast<const void*>(function));
}

// One line of the stand-ins' trace: its first field and its key=value fields.
struct TraceEvent {
  std::string name;
  std::vector<std::string> fields;            // every field after the name, as written
  std::map<std::string, std::string> values;  // the key=value fields
};

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // PlgInit with the host as set up (the default host version, the add-on
  // directory the test program's folder) and the given debug flag.
  int32_t Init(int32_t debug = 0);
  int32_t Resolve(const std::string& link);

  // Adds a page served at `url`, with its final location (default: the url).
  void ServePage(const std::string& url, const std::string& text, const std::string& location = "",
                 const std::string& headers = "");
  // Reads a file of fixtures/pages/.
  static std::string FixturePage(const std::string& name);

  // Every stand-in event so far, and those with the given name.
  std::vector<TraceEvent> Trace() const;
  std::vector<TraceEvent> TraceOf(const std::string& name) const;
  // The names of the events in order, e.g. "orveladdon load", "Init".
  std::vector<std::string> TraceNames() const;

  refhost::HostData& host() { return refhost::Host(); }
  const refhost::PluginModule& plugin() const { return plugin_; }

  std::string work_dir_;  // with its trailing separator
  std::string trace_path_;

 private:
  refhost::PluginModule plugin_;
};

}  // namespace hosttest

#endif  // TESSALY_TESTS_HOST_FIXTURE_H
