// After a finished download: the Additional-information file beside the
// downloaded file, each file with its own page's information.
#include "tests/host_fixture.h"
#include "tests/site_pages.h"

namespace hosttest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// The opening tag that ServeDownload puts before a page's information. The texts expected below
// hold neither this tag nor the closing one.
constexpr char kInfoStart[] = "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">";

// The usual course of a test: set the file name template, serve pages, hand the details address to
// Resolve, then call Complete and look at the host's written files. Resolve comes before Complete
// because the information written is taken from the pages it has read.
class CompletionTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    Init();
  }

  // In a test that has not called this, a completion finds no template and writes no file.
  void SetTemplate(const std::string& name_template) {
    host().options[{"tessaly_com", "DescFileName"}] = name_template;
  }

  // Serves download `id`: an English-only details page whose Additional
  // Information is `info`, and a confirmation page with `files`.
  std::string ServeDownload(int id, const std::string& info,
                            const std::vector<std::string>& files) {
    const std::string details =
        "https://www.tessaly.com/en-us/download/details.aspx?id=" + std::to_string(id);
    const std::string confirmation =
        "https://www.tessaly.com/en-us/download/confirmation.aspx?id=" + std::to_string(id);
    ServePage(details,
              "<div class=\"language\">English</div>" + std::string(kInfoStart) + info + "</ul>");
    // One link makes a single-file page, two or more a listing, so both kinds of confirmation page
    // are read in these tests.
    ServePage(confirmation, files.size() == 1 ? SingleFilePage(files[0]) : MultiFilePage(files));
    // The address serves twice: as the argument of Resolve and as the tail of the text expected in
    // the written file.
    return details;
  }

  // Link and key are separate arguments. Several tests pass a key unlike the link, and the
  // information is still found by the link.
  int32_t Complete(const std::string& done_link, const std::string& done_key,
                   const std::string& saved_file) {
    return plugin().on_success(done_link.c_str(), done_key.c_str(), saved_file.c_str());
  }

  // The content written for the last completion.
  std::string LastWritten() const {
    // "(nothing)" tells a test without any written file from one whose last file is empty. This is
    // the newest file of the whole test: after a completion that writes none, the text of an
    // earlier one would come back.
    return refhost::Host().written_files.empty() ? "(nothing)"
                                                 : refhost::Host().written_files.back().second;
  }
};

// The template replaces the part of the saved path behind its last slash of either kind.
// "D:/mixed\dir/f.msi" splits into the folder "D:/mixed\dir/" and the name "f.msi", which
// "%filename%.html" turns into "f.msi.html". A template without the placeholder drops the saved
// name, a repeated placeholder is filled in twice, and one in capitals stays as it is.
TEST_F(CompletionTest, TargetPathFromTheTemplate) {
  struct {
    const char* saved;
    const char* name_template;
    const char* target;
  } cases[] = {
      {"C:\\dl\\setup.exe", "%filename%.html", "C:\\dl\\setup.exe.html"},
      {"/home/u/dl/a b.zip", "%filename%.info.html", "/home/u/dl/a b.zip.info.html"},
      {"setup.exe", "%filename%.txt", "setup.exe.txt"},
      {"C:\\dl\\setup.exe", "%filename%-%filename%.htm", "C:\\dl\\setup.exe-setup.exe.htm"},
      {"C:\\dl\\setup.exe", "info.html", "C:\\dl\\info.html"},
      {"C:\\dl\\setup.exe", "%FILENAME%.html", "C:\\dl\\%FILENAME%.html"},
      {"D:/mixed\\dir/f.msi", "%filename%.html", "D:/mixed\\dir/f.msi.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved + std::string(" + ") + c.name_template);
    SetTemplate(c.name_template);
    // Drops the previous case's file, so that the count of 1 and the index 0 below belong to this
    // case.
    host().written_files.clear();
    EXPECT_EQ(Complete("https://www.tessaly.com/x", "key", c.saved), 0);
    ASSERT_EQ(host().written_files.size(), 1u);
    EXPECT_EQ(host().written_files[0].first, c.target);
  }
}

TEST_F(CompletionTest, NoTemplateWritesNothingButStillForgetsTheEntry) {
  const std::string details =
      ServeDownload(1, "<li>one</li>", {"https://download.tessaly.com/download/1.exe"});
  // Makes the entry that the completion has to forget although it writes no file.
  Resolve(details);
  EXPECT_EQ(Complete("https://download.tessaly.com/download/1.exe",
                     "https://download.tessaly.com/download/1.exe", "C:\\dl\\1.exe"),
            0);
  EXPECT_THAT(host().written_files, IsEmpty());
  // The last option read is the template's, so the completion got as far as asking for it and did
  // not stop earlier.
  EXPECT_EQ(host().option_reads.back().key, "DescFileName");
  EXPECT_EQ(host().option_reads.back().value, "");

  // The entry is gone: a second completion of the same link finds nothing.
  SetTemplate("%filename%.html");
  // With a template set, a file is written again, and its text shows whether the entry is still
  // there.
  Complete("https://download.tessaly.com/download/1.exe", "k", "C:\\dl\\1.exe");
  EXPECT_EQ(LastWritten(), "");
}

TEST_F(CompletionTest, SingleFileGetsItsPagesInformation) {
  SetTemplate("%filename%.html");
  // The page's link has a plain space while the completion reports "%20", so the entry must be
  // found under the encoded form.
  const std::string details =
      ServeDownload(1, "<li>Version: 1</li>", {"https://download.tessaly.com/download/a b.exe"});
  Resolve(details);
  Complete("https://download.tessaly.com/download/a%20b.exe", "key1", "C:\\dl\\a b.exe");
  EXPECT_THAT(host().written_files,
              ElementsAre(Pair("C:\\dl\\a b.exe.html",
                               "Additional information: <li>Version: 1</li>" + details)));
}

TEST_F(CompletionTest, EachDownloadKeepsItsOwnInformation) {
  SetTemplate("%filename%.html");
  const std::string first =
      ServeDownload(1, "<li>first</li>", {"https://download.tessaly.com/download/1.exe"});
  const std::string second = ServeDownload(2, "<li>second</li>",
                                           {"https://download.tessaly.com/download/2a.msi",
                                            "https://download.tessaly.com/download/2b.msi"});
  // Both requests come before either completion, so the first page's information has to outlast
  // the second request.
  Resolve(first);
  Resolve(second);
  Complete("https://download.tessaly.com/download/1.exe",
           "https://download.tessaly.com/download/1.exe", "/dl/1.exe");
  // The second file of its listing: an entry for the page's first file alone would not be enough.
  Complete("https://download.tessaly.com/download/2b.msi",
           "https://download.tessaly.com/download/2b.msi", "/dl/2b.msi");
  EXPECT_THAT(
      host().written_files,
      ElementsAre(Pair("/dl/1.exe.html", "Additional information: <li>first</li>" + first),
                  Pair("/dl/2b.msi.html", "Additional information: <li>second</li>" + second)));
}

TEST_F(CompletionTest, UnknownDirectLinkGetsAnEmptyFile) {
  SetTemplate("%filename%.html");
  const std::string details =
      ServeDownload(1, "<li>one</li>", {"https://download.tessaly.com/download/1.exe"});
  Resolve(details);
  Complete("https://download.tessaly.com/download/other.exe", "k", "/dl/other.exe");
  EXPECT_EQ(LastWritten(), "");
  // The empty text stays for later completions of other links.
  Complete("https://mirror.example.org/x.exe", "k", "/dl/x.exe");
  // Straight after the request this link would get page 1's information, as the next test shows
  // for such links. The unknown direct link in between has put the empty text in its place.
  EXPECT_EQ(LastWritten(), "");
}

TEST_F(CompletionTest, OtherLinksGetTheLatestRequestsInformation) {
  SetTemplate("%filename%.html");
  const std::string first = ServeDownload(1, "<li>first</li>", {"http://a/1"});
  const std::string second = ServeDownload(2, "<li>second</li>", {"http://a/2"});
  Resolve(first);
  Resolve(second);
  // The link is on neither page, so it gets the information of page 2, which was resolved last.
  Complete("https://mirror.example.org/x.exe", "k", "/dl/x.exe");
  EXPECT_EQ(LastWritten(), "Additional information: <li>second</li>" + second);
}

TEST_F(CompletionTest, RequestThatEndedEarlyLeavesNoInformation) {
  SetTemplate("%filename%.html");
  const std::string details = ServeDownload(1, "<li>one</li>", {"http://a/1"});
  // Id 404 is answered with a page that reports the download missing, while id 999 below is not
  // served at all.
  ServePage("https://www.tessaly.com/en-us/download/details.aspx?id=404", NotFoundPage());
  const std::string early[] = {
      "https://download.tessaly.com/download/direct.exe",            // direct link
      "https://www.tessaly.com/en-us/search",                        // unsupported
      "https://www.tessaly.com/en-us/download/details.aspx?id=404",  // missing page
      "https://www.tessaly.com/en-us/download/details.aspx?id=999",  // nothing fetched
  };
  for (const std::string& link : early) {
    SCOPED_TRACE(link);
    // Gives every round fresh information for the early end to clear. Without it, an empty text
    // could be left over from the round before.
    Resolve(details);
    Resolve(link);
    Complete("https://mirror.example.org/x.exe", "k", "/dl/x.exe");
    EXPECT_EQ(LastWritten(), "");
  }
}

TEST_F(CompletionTest, InformationIsCutAt4095Bytes) {
  SetTemplate("%filename%.html");
  const std::string info(5000, 'i');
  const std::string details = ServeDownload(1, info, {"http://a/1"});
  Resolve(details);
  Complete("https://mirror.example.org/x.exe", "k", "/dl/x.exe");
  // The limit counts the page's information, not the whole text: 24 bytes of heading, 4095 of the
  // 5000 and 56 of address make 4175.
  EXPECT_EQ(LastWritten(), "Additional information: " + info.substr(0, 4095) + details);
}

TEST_F(CompletionTest, EveryFileOfALongListingKeepsItsPagesInformation) {
  SetTemplate("%filename%.html");
  std::vector<std::string> files;
  for (int i = 0; i < 1000; ++i) {
    files.push_back("https://download.tessaly.com/download/f" + std::to_string(i) + ".bin");
  }
  const std::string listing = ServeDownload(1, "<li>many</li>", files);
  const std::string other = ServeDownload(2, "<li>other</li>",
                                          {"https://download.tessaly.com/download/o1.bin",
                                           "https://download.tessaly.com/download/o2.bin"});
  Resolve(listing);
  // Resolved last, so the latest request's information is the other page's. A listing file that
  // had lost its entry could not get the right text that way.
  Resolve(other);
  // 1000 links of the listing and 2 of the other page: no file was dropped before the completions
  // start.
  ASSERT_EQ(host().results.size(), 1u + 1002u);  // the registration line first
  const std::string listing_info = "Additional information: <li>many</li>" + listing;
  // The first, a middle and the last file, so that entries lost at either end of the list would
  // show.
  for (int file : {0, 500, 999}) {
    SCOPED_TRACE(file);
    Complete(files[file], files[file], "/dl/f.bin");
    EXPECT_EQ(LastWritten(), listing_info);
  }
  Complete("https://download.tessaly.com/download/o2.bin",
           "https://download.tessaly.com/download/o2.bin", "/dl/o2.bin");
  EXPECT_EQ(LastWritten(), "Additional information: <li>other</li>" + other);
  // A finished download's entry is gone; its neighbours keep theirs.
  Complete(files[500], files[500], "/dl/f.bin");
  EXPECT_EQ(LastWritten(), "");
  // File 501 has not been completed before. Its own entry still counts although the completion
  // just before wrote an empty text.
  Complete(files[501], files[501], "/dl/f.bin");
  EXPECT_EQ(LastWritten(), listing_info);
}

}  // namespace
}  // namespace hosttest
