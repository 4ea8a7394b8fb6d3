// The binding to the host as a host meets it. The reply callback: every reply
// is answered with 0, a second reply replaces the first, a null reply counts
// as an empty one, and a reply that comes between two calls is not taken for
// the next call's. The host's FetchPage here hands the reference host's a
// callback of its own, which passes each reply on to the plug-in's and keeps
// what the plug-in answered. And the host functions that a host leaves null:
// the plug-in does without them.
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
// What the host replies, unasked, whenever it is handed a log line.
const char* g_reply_with_log_line = nullptr;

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

int32_t PLG_CALL LogLineReplyingToo(const char* text) {
  const int32_t result = refhost::LogLine(text);
  if (g_reply_with_log_line != nullptr && g_plugin_reply != nullptr) {
    PassReplyOn(g_reply_with_log_line);
  }
  return result;
}

class ReplyCallbackTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    g_plugin_reply = nullptr;
    g_answers.clear();
    g_replies_before.clear();
    g_replies_after.clear();
    g_reply_with_log_line = nullptr;
    ServePage(kDetailsLink, FixturePage("details_en_only.html"));
    ServePage(kConfirmation, SingleFilePage(kFile));
    Bind(0);
  }

  void Bind(int32_t debug) {
    plugin().init(&FetchPageReplyingMore, nullptr, &LogLineReplyingToo, &refhost::GetProc,
                  &refhost::WriteTextFile, &refhost::SetResult, debug, work_dir_.c_str());
    host().results.clear();
    host().log.clear();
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

// In debug mode the headers are logged between the details page and the
// location; a reply that the host sends with that log line, outside any call,
// is gone by the time the plug-in asks for the location, which this host
// never answers.
TEST_F(ReplyCallbackTest, AReplyBetweenTwoCallsIsNotTakenForTheNextCallsReply) {
  Bind(1);
  g_reply_with_log_line = kDetailsLink;
  host().silent_services = {"GetLocation"};
  EXPECT_EQ(Resolve(kDetailsLink), 0);
  EXPECT_THAT(host().results, IsEmpty());
  EXPECT_THAT(host().fetched, ElementsAre(kDetailsLink));
  EXPECT_THAT(g_answers, Each(0));
}

// A host may hand PlgInit null for LogLine, WriteTextFile or SetResult: the
// plug-in calls nothing there, a missing SetResult counting as one that
// answered 0, and every request still runs its road.
TEST_F(PluginTest, HostFunctionsLeftNullAreNotCalled) {
  const struct {
    const char* left_out;
    LogLineFn log_line;
    WriteTextFileFn write_text_file;
    SetResultFn set_result;
    int32_t direct_link_returns;
  } cases[] = {
      {"LogLine", nullptr, &refhost::WriteTextFile, &refhost::SetResult, 7},
      {"WriteTextFile", &refhost::LogLine, nullptr, &refhost::SetResult, 7},
      {"SetResult", &refhost::LogLine, &refhost::WriteTextFile, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left_out);
    refhost::ResetHost();
    host().exe_name = PluginDir() + "host.exe";
    host().plg_name = "tessaly_com";
    ServePage(kDetailsLink, FixturePage("details_en_only.html"), "", "Set-Cookie: s=1");
    ServePage(kConfirmation, SingleFilePage(kFile));
    EXPECT_EQ(plugin().init(&refhost::FetchPage, nullptr, c.log_line, &refhost::GetProc,
                            c.write_text_file, c.set_result, 1, work_dir_.c_str()),
              0);
    EXPECT_EQ(Resolve(kFile), c.direct_link_returns);
    EXPECT_EQ(Resolve(kDetailsLink), 0);
    EXPECT_THAT(host().fetched, ElementsAre(kDetailsLink, kConfirmation));
    EXPECT_EQ(host().log.empty(), c.log_line == nullptr);
    EXPECT_EQ(host().written_files.empty(), c.write_text_file == nullptr);
    EXPECT_EQ(host().results.empty(), c.set_result == nullptr);
  }
}

}  // namespace
}  // namespace hosttest
