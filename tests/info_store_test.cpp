// The store's bounds: the newest requests that still have links, at most so
// many links in all, the oldest going first.
#include <gtest/gtest.h>

#include <string>

#include "completion/info_store.h"

namespace {

using completion::FileLink;
using completion::GetInfo;
using completion::kInfoStoreLinkLimit;
using completion::kInfoStoreRequestLimit;
using completion::RemoveInfo;
using completion::SetLinkInfo;

std::string Key(const std::string& test, size_t request, size_t link) {
  return "http://download/" + test + "/" + std::to_string(request) + "/" + std::to_string(link);
}
std::string Info(const std::string& test, size_t request) {
  return "info of " + test + " " + std::to_string(request);
}

// A request of `count` links.
void FileRequest(const std::string& test, size_t request, size_t count) {
  SetLinkInfo(Info(test, request));
  for (size_t link = 0; link < count; ++link) {
    FileLink(Key(test, request, link), "http://details/" + std::to_string(request));
  }
}

class InfoStoreTest : public ::testing::Test {
 protected:
  // The store is the process's: as many fresh requests as it keeps push out
  // whatever earlier tests left, and finishing them leaves it empty.
  void SetUp() override {
    for (size_t request = 0; request < kInfoStoreRequestLimit; ++request) {
      FileRequest("flush", request, 1);
    }
    for (size_t request = 0; request < kInfoStoreRequestLimit; ++request) {
      RemoveInfo(Key("flush", request, 0));
    }
  }
};

TEST_F(InfoStoreTest, OneFileRequestsKeepTheNewest) {
  for (size_t request = 0; request <= kInfoStoreRequestLimit; ++request) {
    FileRequest("one", request, 1);
  }
  EXPECT_EQ(GetInfo(Key("one", 0, 0)), "");
  EXPECT_EQ(GetInfo(Key("one", 1, 0)), Info("one", 1));
  EXPECT_EQ(GetInfo(Key("one", kInfoStoreRequestLimit, 0)), Info("one", kInfoStoreRequestLimit));
}

TEST_F(InfoStoreTest, FinishedRequestsMakeRoom) {
  FileRequest("done", 0, 2);
  // Many more requests than the bound, each finished before the next.
  for (size_t request = 1; request <= 2 * kInfoStoreRequestLimit; ++request) {
    FileRequest("done", request, 1);
    RemoveInfo(Key("done", request, 0));
  }
  EXPECT_EQ(GetInfo(Key("done", 0, 1)), Info("done", 0));
  RemoveInfo(Key("done", 0, 0));
  EXPECT_EQ(GetInfo(Key("done", 0, 0)), "");
  EXPECT_EQ(GetInfo(Key("done", 0, 1)), Info("done", 0));
}

TEST_F(InfoStoreTest, LinkBoundDropsTheOldestLinksFirst) {
  FileRequest("links", 0, kInfoStoreLinkLimit);
  EXPECT_EQ(GetInfo(Key("links", 0, 0)), Info("links", 0));
  FileRequest("links", 1, 2);
  EXPECT_EQ(GetInfo(Key("links", 0, 0)), "");
  EXPECT_EQ(GetInfo(Key("links", 0, 1)), "");
  EXPECT_EQ(GetInfo(Key("links", 0, 2)), Info("links", 0));
  EXPECT_EQ(GetInfo(Key("links", 0, kInfoStoreLinkLimit - 1)), Info("links", 0));
  EXPECT_EQ(GetInfo(Key("links", 1, 1)), Info("links", 1));
}

TEST_F(InfoStoreTest, LinkFiledAgainBelongsToTheLaterRequest) {
  SetLinkInfo("first");
  FileLink("http://download/again/x", "http://details/1");
  FileLink("http://download/again/y", "http://details/1");
  SetLinkInfo("second");
  FileLink("http://download/again/x", "http://details/2");
  EXPECT_EQ(GetInfo("http://download/again/x"), "second");
  EXPECT_EQ(GetInfo("http://download/again/y"), "first");
  // Once the first request's other link is done, newer requests outlast x.
  RemoveInfo("http://download/again/y");
  for (size_t request = 0; request + 1 < kInfoStoreRequestLimit; ++request) {
    FileRequest("again", request, 1);
  }
  EXPECT_EQ(GetInfo("http://download/again/x"), "second");
  FileRequest("again", kInfoStoreRequestLimit, 1);
  EXPECT_EQ(GetInfo("http://download/again/x"), "");
}

// The request that files links now may see its last link finished before it
// files the next: it files that one under its information all the same.
TEST_F(InfoStoreTest, ARequestWhoseLinksAreAllDoneFilesMore) {
  SetLinkInfo("current");
  FileLink("http://download/done/x", "http://details/1");
  RemoveInfo("http://download/done/x");
  FileLink("http://download/done/y", "http://details/1");
  SetLinkInfo("next");
  FileLink("http://download/done/z", "http://details/2");
  EXPECT_EQ(GetInfo("http://download/done/x"), "");
  EXPECT_EQ(GetInfo("http://download/done/y"), "current");
  EXPECT_EQ(GetInfo("http://download/done/z"), "next");
}

}  // namespace
