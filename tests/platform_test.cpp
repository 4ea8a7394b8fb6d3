// The platform services that the plug-in's tests lean on without looking at
// them: the message box in a process that has no MessageBoxA of its own, as
// a program without a window system runs the plug-in (caption and text on
// standard error, one line each, the box answering OK; this test program
// exports nothing, so the box finds no MessageBoxA); the thread id handed to
// the add-on library; the deletion of the old dumps; the environment that
// tells the stand-ins where to trace; the files written whole (replaced in
// one step, or written into when they are a FIFO or a device); and the
// process figures by which the release test and the soak see a leak, which
// must move when the process takes a descriptor, a thread or memory, and the
// descriptors and threads come back when it lets them go.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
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

// The files written whole come after the process figures: under Wine their
// calls leave a thread and handles of the system's own for good, which that
// test would count.

// A new, empty folder for one test.
std::filesystem::path NewFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       (name + "-" + std::to_string(std::random_device()()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(WriteFileWholeTest, AFileIsReplacedInOneStepAndNothingIsLeftBeside) {
  namespace fs = std::filesystem;
  const fs::path folder = NewFolder("platform_test_write");
  const std::string content("new\r\n\0\xff\n", 8);
  std::string error;
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed);
    if (existed) std::ofstream(folder / "file.txt") << "an older and longer content";
    ASSERT_TRUE(WriteFileWhole((folder / "file.txt").string(), content, kRightsKept, &error))
        << error;
    EXPECT_EQ(ReadAll(folder / "file.txt"), content);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }

  // What cannot be written fails with the system's reason, and makes nothing:
  // no folder, no temporary file, no file in place of a folder.
  fs::create_directories(folder / "a folder");
  for (const fs::path& target : {folder / "no such folder" / "file.txt", folder / "a folder"}) {
    SCOPED_TRACE(target.string());
    error.clear();
    EXPECT_FALSE(WriteFileWhole(target.string(), content, kRightsOfNewFiles, &error));
    // The system's words, not a bare number, and without the line end and
    // full stop the system's message ends in, as it reads inside a sentence.
    EXPECT_FALSE(error.empty());
    if (error.empty()) continue;
    EXPECT_NE(error.rfind("error ", 0), 0u) << error;
    EXPECT_EQ(std::string("\r\n. ").find(error.back()), std::string::npos) << error;
  }
  EXPECT_FALSE(fs::exists(folder / "no such folder"));
  EXPECT_TRUE(fs::is_directory(folder / "a folder"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
#ifdef _WIN32
  // The null device is written into, never made a file.
  EXPECT_TRUE(WriteFileWhole("NUL", content, kRightsOfNewFiles, &error)) << error;
#endif
  fs::remove_all(folder);
}

#ifndef _WIN32
TEST(WriteFileWholeTest, TheRightsAreThoseAskedForOrThoseTheFileHad) {
  namespace fs = std::filesystem;
  const fs::path folder = NewFolder("platform_test_rights");
  const fs::path path = folder / "file.txt";
  std::string error;
  ASSERT_TRUE(WriteFileWhole(path.string(), "a", 0600, &error)) << error;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read | fs::perms::others_write);
  ASSERT_TRUE(WriteFileWhole(path.string(), "b", kRightsKept, &error)) << error;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read |
                                                fs::perms::others_write);
  EXPECT_EQ(ReadAll(path), "b");
  fs::remove_all(folder);
}

TEST(WriteFileWholeTest, AFifoOrADeviceIsWrittenIntoAndStaysWhatItWas) {
  namespace fs = std::filesystem;
  const fs::path folder = NewFolder("platform_test_in_place");
  ASSERT_EQ(std::system(("mkfifo '" + (folder / "fifo").string() + "'").c_str()), 0);
  std::string error;
  // The reader's open waits for the writer; its end of file, for the
  // writer's close.
  std::future<std::string> read =
      std::async(std::launch::async, [&folder] { return ReadAll(folder / "fifo"); });
  EXPECT_TRUE(WriteFileWhole((folder / "fifo").string(), "through", 0600, &error)) << error;
  // A reader still waiting was never written to: a writer of nothing ends
  // its wait.
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::ofstream(folder / "fifo").close();
  }
  EXPECT_EQ(read.get(), "through");
  EXPECT_EQ(fs::symlink_status(folder / "fifo").type(), fs::file_type::fifo);

  // Device nodes made here, never the real ones: the null device (1, 3)
  // takes everything, the full one (1, 7) nothing, and says so.
  const struct {
    const char* name;
    const char* numbers;
    bool written;
  } devices[] = {{"null", "1 3", true}, {"full", "1 7", false}};
  for (const auto& device : devices) {
    SCOPED_TRACE(device.name);
    const fs::path node = folder / device.name;
    if (std::system(
            ("mknod '" + node.string() + "' c " + device.numbers + " 2>/dev/null").c_str()) != 0) {
      std::printf("[ SKIPPED  ] the %s device row: mknod is refused here\n", device.name);
      continue;
    }
    fs::create_symlink(node, folder / (std::string(device.name) + "-link"));
    for (const fs::path& target : {node, folder / (std::string(device.name) + "-link")}) {
      error.clear();
      EXPECT_EQ(WriteFileWhole(target.string(), "x", 0600, &error), device.written);
      EXPECT_EQ(error, device.written ? "" : "No space left on device");
    }
    EXPECT_EQ(fs::symlink_status(node).type(), fs::file_type::character);
    EXPECT_TRUE(fs::is_symlink(folder / (std::string(device.name) + "-link")));
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
  }
  fs::remove_all(folder);
}
#endif

}  // namespace
}  // namespace platform
