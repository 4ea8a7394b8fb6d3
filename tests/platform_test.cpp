// The message box in a process that has no MessageBoxA of its own, as a
// program without a window system runs the plug-in: caption and text go to
// standard error, one line each, and the box answers OK. This test program
// exports nothing, so the box finds no MessageBoxA.
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace platform {
namespace {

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

}  // namespace
}  // namespace platform
