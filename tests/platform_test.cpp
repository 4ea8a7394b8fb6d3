// The platform services that the plug-in's tests lean on without looking at
// them: the message box in a process that has no MessageBoxA of its own, as
// a program without a window system runs the plug-in (caption and text on
// standard error, one line each, the box answering OK; this test program
// exports nothing, so the box finds no MessageBoxA); the thread id handed to
// the add-on library; the deletion of the old dumps; the environment that
// tells the stand-ins where to trace; and the process figures by which the
// release test and the soak see a leak, which must move when the process
// takes a descriptor, a thread or memory, and the descriptors and threads
// come back when it lets them go.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_platform.h"
#include "platform/platform.h"
#include "platform/process_probe.h"

namespace platform {
namespace {

#ifndef _WIN32
TEST(MessageBoxTest, WithoutMessageBoxAItWritesToStandardErrorAndAnswersOk) {
  struct Case {
    const char* text;
    const char* caption;
    uint32_t type;
    std::string written;
  };
  const Case cases[] = {
      {"This link is not supported by plugin!", "Plugin tessaly v 1.6", kMbIconWarning,
       "Plugin tessaly v 1.6\nThis link is not supported by plugin!\n"},
      {"two\nlines", "", kMbIconError | kMbOk, "\ntwo\nlines\n"},
      {"no caption", nullptr, kMbIconInformation, "\nno caption\n"},
      {nullptr, "no text", kMbOk, "no text\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ::testing::internal::CaptureStderr();
    const int32_t answer = ShowMessageBox(c.text, c.caption, c.type);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.written);
    EXPECT_EQ(answer, 1);
  }
}
#endif

TEST(ThreadIdTest, EachThreadHasItsOwn) {
  const uint32_t here = CurrentThreadId();
  EXPECT_EQ(CurrentThreadId(), here);
  uint32_t there = here;
  std::thread([&there] { there = CurrentThreadId(); }).join();
  EXPECT_NE(there, here);
}

TEST(EnvironmentTest, SetsTheVariableAndTellsWhetherItDid) {
  EXPECT_TRUE(SetEnvVar("TESSALY_PLATFORM_TEST", "set"));
  EXPECT_STREQ(std::getenv("TESSALY_PLATFORM_TEST"), "set");
#ifndef _WIN32
  EXPECT_FALSE(SetEnvVar("TESSALY=PLATFORM", "no name has a ="));
#endif
}

TEST(DeleteFileTest, TellsWhetherTheFileWentAway) {
  const std::string path = ::testing::TempDir() + "platform_test_delete";
  std::ofstream(path) << "x";
  EXPECT_TRUE(DeleteFileAt(path.c_str()));
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_FALSE(DeleteFileAt(path.c_str()));
}

TEST(ProcessFiguresTest, MoveWithWhatTheProcessHolds) {
  const std::string path = ::testing::TempDir() + "platform_test_descriptors";
  std::ofstream(path) << "x";
  const auto open_files = [&path] {
    std::vector<std::ifstream> files;
    for (int i = 0; i < 5; ++i) files.emplace_back(path);
    return files;
  };
  // A thread that runs until it is told to stop, and the reading it runs in.
  const auto with_a_waiting_thread = [](const auto& read) {
    std::promise<void> stop;
    std::thread waiting([&stop] { stop.get_future().wait(); });
    const ProcessFigures figures = read();
    stop.set_value();
    waiting.join();
    return figures;
  };
  // What the first files and the first such thread take for good (the C run
  // time's and the thread layer's own handles) is taken before the first
  // reading.
  open_files();
  with_a_waiting_thread([] { return ProcessFigures{}; });
  const ProcessFigures before = ReadProcessFigures();
  // Both systems the tests run on (Linux, Wine) give the counts; without
  // them the load and soak checks that read them would check nothing.
  ASSERT_TRUE(before.has_handle_count);
  ASSERT_TRUE(before.has_thread_count);
  EXPECT_EQ(before.thread_count, 1u);  // the test's own thread, every other one joined

  {
    const std::vector<std::ifstream> files = open_files();
    const ProcessFigures open = ReadProcessFigures();
    EXPECT_GE(open.handle_count, before.handle_count + 5);
  }
  const ProcessFigures running = with_a_waiting_thread(ReadProcessFigures);
  EXPECT_EQ(running.thread_count, before.thread_count + 1);
  {
    constexpr uint64_t kBytes = uint64_t{64} << 20;
    std::vector<char> memory(kBytes, 1);  // every page written
    const ProcessFigures holding = ReadProcessFigures();
    EXPECT_GE(holding.private_bytes, before.private_bytes + kBytes * 3 / 4) << memory.back();
  }

  const ProcessFigures after = ReadProcessFigures();
  EXPECT_EQ(after.next_tls_slot, before.next_tls_slot);
  EXPECT_EQ(after.handle_count, before.handle_count);
  EXPECT_EQ(after.thread_count, before.thread_count);
  // Freed memory is the allocator's to keep (AddressSanitizer holds it back a
  // while): only its growth is checked.
}

}  // namespace
}  // namespace platform
