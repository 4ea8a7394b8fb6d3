// The plug-in's reply callback as a host meets it: every reply is answered
// with 0, a second reply replaces the first, and a null reply counts as an
// empty one. The host's FetchPage here hands the reference host's a callback
// of its own, which passes each reply on to the plug-in's and keeps what the
// plug-in answered.
#include <string>
#include <vector>

#include "tests/host_fixture.h"
#include "tests/site_pages.h"

namespace hosttest {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr char kDetailsLink[] = "https://www.tessaly.com/en-us/download/details.aspx?id=7";
constexpr char kConfirmation[] = "https://www.tessaly.com/en-us/download/confirmation.aspx?id=7";
constexpr char kFile[] = "https://download.tessaly.com/download/1/A/setup.exe";

ReplyCallback g_plugin_reply = nullptr;
std::vector<int32_t> g_answers;  // the plug-in's answer to each reply
// What the host replies before the page itself; null for a null reply.
std::vector<const char*> g_replies_before;
// What the host replies after the page itself.
std::vector<const char*> g_replies_after;

int32_t PLG_CALL PassReplyOn(const char* text) {
  const int32_t answer = g_plugin_reply(text);
  g_answers.push_back(answer);
  return answer;
}

int32_t PLG_CALL FetchPageReplyingMore(const char* url, ReplyCallback reply) {
  g_plugin_reply = reply;
  for (const char* text : g_replies_before) PassReplyOn(text);
  const int32_t result = refhost::FetchPage(url, &PassReplyOn);
  for (const char* text : g_replies_after) PassReplyOn(text);
  return result;
}

class ReplyCallbackTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    g_answers.clear();
    g_replies_before.clear();
    g_replies_after.clear();
    ServePage(kDetailsLink, FixturePage("details_en_only.html"));
    ServePage(kConfirmation, SingleFilePage(kFile));
    plugin().init(&FetchPageReplyingMore, nullptr, &refhost::LogLine, &refhost::GetProc,
                  &refhost::WriteTextFile, &refhost::SetResult, 0, work_dir_.c_str());
    host().results.clear();
  }
};

TEST_F(ReplyCallbackTest, TheLastReplyCountsAndEveryReplyIsAnsweredWithZero) {
  const std::string not_found = NotFoundPage();
  g_replies_before = {not_found.c_str(), nullptr, "<html>an earlier page</html>"};
  EXPECT_EQ(Resolve(kDetailsLink), 0);
  EXPECT_THAT(host().results, ElementsAre(std::string(kFile) + "|0"));
  // Four replies for each of the two pages.
  EXPECT_THAT(g_answers, SizeIs(8));
  EXPECT_THAT(g_answers, Each(0));
}

TEST_F(ReplyCallbackTest, ANullReplyAfterThePageLeavesNoPage) {
  g_replies_after = {nullptr};
  EXPECT_EQ(Resolve(kDetailsLink), 1);
  EXPECT_THAT(host().results, IsEmpty());
  EXPECT_THAT(host().fetched, ElementsAre(kDetailsLink));
  EXPECT_THAT(g_answers, ElementsAre(0, 0));
}

}  // namespace
}  // namespace hosttest
