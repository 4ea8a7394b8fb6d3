// The parts of tessaly-host that stand on their own: the cookies file, the
// options file's writer, what the capture reader takes for a capture, what a
// failed fetch means and how long to wait before the next try, the text kit,
// the forms and the numbers of the command line, the names of the dump
// folders.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tessaly_host/cli/command_line.h"
#include "tessaly_host/kit/strings.h"
#include "tessaly_host/net/fetch_policy.h"
#include "tessaly_host/pages/har_site.h"
#include "tessaly_host/report/link_report.h"
#include "tessaly_host/run/links.h"
#include "tessaly_host/store/cookie_file.h"
#include "tessaly_host/store/ini_file.h"
#include "tessaly_host/ui/progress_line.h"
#include "tessaly_host/ui/terminal_ui.h"

namespace {

using hostcli::Cookie;
using hostcli::FetchFailure;

// The sample mixes what different writers produce: CR LF and LF line ends, TRUE and false in
// either case, an empty value, and a last line with no seventh field at all. The comment lines and
// the empty line give neither a cookie nor a failure, so three cookies come out and the parse
// still returns true.
TEST(CookieFileTest, ReadsWhatBrowsersAndFetchersWriteAndWritesItBackTheSame) {
  const std::string text =
      "# Netscape HTTP Cookie File\r\n"
      "# a comment\r\n"
      "\r\n"
      ".tessaly.com\tTRUE\t/\tTRUE\t4102444800\tsid\ta=b;c\r\n"
      "#HttpOnly_www.tessaly.com\tFALSE\t/en-us/\tfalse\t0\tpref\t\r\n"
      "tessaly.com\ttrue\t/\tFALSE\t0\tempty\n";  // six fields: no value
  std::vector<Cookie> cookies;
  std::vector<std::string> warnings;
  // GoogleTest evaluates the streamed message only when the assertion fails, so warnings.front()
  // relies on a false return coming with at least one warning. On an empty vector the call would
  // be undefined.
  ASSERT_TRUE(hostcli::ParseCookies(text, &cookies, &warnings)) << warnings.front();
  ASSERT_EQ(cookies.size(), 3u);
  // The leading dot is not kept in the domain: .tessaly.com is stored as tessaly.com, and the
  // subdomain rule lives in include_subdomains alone.
  EXPECT_EQ(cookies[0].domain, "tessaly.com");
  EXPECT_TRUE(cookies[0].include_subdomains);
  EXPECT_TRUE(cookies[0].secure);
  EXPECT_FALSE(cookies[0].http_only);
  // This expiry is larger than 2147483647, so it would not fit a signed 32-bit integer; the field
  // has to be wider.
  EXPECT_EQ(cookies[0].expires, 4102444800);
  EXPECT_EQ(cookies[0].name, "sid");
  EXPECT_EQ(cookies[0].value, "a=b;c");
  EXPECT_EQ(cookies[1].domain, "www.tessaly.com");
  // The #HttpOnly_ prefix is taken off before the domain is read. The check for it must come
  // before a line that starts with # is dropped as a comment, or this cookie would be lost.
  EXPECT_TRUE(cookies[1].http_only);
  EXPECT_FALSE(cookies[1].include_subdomains);
  EXPECT_FALSE(cookies[1].secure);
  EXPECT_EQ(cookies[1].path, "/en-us/");
  EXPECT_EQ(cookies[1].value, "");
  EXPECT_EQ(cookies[2].name, "empty");
  // This line has no dot in front of its domain, yet the cookie covers subdomains: the second
  // field decides, not the dot.
  EXPECT_TRUE(cookies[2].include_subdomains);

  // Written and read again: the same cookies.
  const std::string written = hostcli::FormatCookies(cookies);
  // rfind with position 0 can match only at the start, so this is a test for a prefix. The header
  // comes out with a bare LF although the text that was read used CR LF.
  EXPECT_EQ(written.rfind("# Netscape HTTP Cookie File\n", 0), 0u) << written;
  // The writer puts back the dot that the reader took off, because include_subdomains is true for
  // this cookie.
  EXPECT_TRUE(written.find(".tessaly.com\tTRUE\t/\tTRUE\t4102444800\tsid\ta=b;c\n") !=
              std::string::npos)
      << written;
  std::vector<Cookie> again;
  ASSERT_TRUE(hostcli::ParseCookies(written, &again, &warnings)) << warnings.front();
  ASSERT_EQ(again.size(), cookies.size());
  // Comparing by CookieLine is enough here, as the point is that a second writing would give the
  // same lines. The round trip test further down compares field by field.
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(hostcli::CookieLine(again[i]), hostcli::CookieLine(cookies[i]));
  }
}

// A line that does not read is skipped, named by its number and what is
// wrong with it, never by its value; the lines around it still count.
TEST(CookieFileTest, ALineThatIsNoCookieIsSkippedAndNamedWithoutItsValue) {
  // Each bad line carries s3cr3t somewhere, in the value or in a field that is out of place, so
  // that a warning quoting any part of it would be caught. The warning is only the start of the
  // expected text.
  const struct {
    std::string line;
    std::string warning;
  } cases[] = {
      {"tessaly.com\tTRUE\t/\tTRUE\t0\tsid\ts3cr3t\textra", "line 2 has 8 fields"},
      {"tessaly.com\tTRUE\ts3cr3t", "line 2 has 3 fields"},
      // Spaces for tabs, as an editor may have left it.
      {"tessaly.com TRUE / TRUE 0 sid s3cr3t", "line 2 has 1 fields"},
      {"\tTRUE\t/\tTRUE\t0\tsid\ts3cr3t", "line 2 has no domain"},
      {"tessaly.com\tyes\t/\tTRUE\t0\tsid\ts3cr3t",
       "line 2 has neither TRUE nor FALSE in its second"},
      {"tessaly.com\tTRUE\tpath\tTRUE\t0\tsid\ts3cr3t", "line 2 has a path that does not start"},
      {"tessaly.com\tTRUE\t/\tno\t0\tsid\ts3cr3t",
       "line 2 has neither TRUE nor FALSE in its fourth"},
      {"tessaly.com\tTRUE\t/\tTRUE\t-1\tsid\ts3cr3t", "line 2 has no number of seconds"},
      // An expiry in another form than seconds.
      {"tessaly.com\tTRUE\t/\tTRUE\t2100-01-01\tsid\ts3cr3t", "line 2 has no number of seconds"},
      {"tessaly.com\tTRUE\t/\tTRUE\t0\t\ts3cr3t", "line 2 has no name"},
      // Written back, these would read as another domain, or as a comment.
      {"..tessaly.com\tFALSE\t/\tTRUE\t0\tsid\ts3cr3t", "line 2 has a domain that starts with ."},
      {".#x\tFALSE\t/\tTRUE\t0\tsid\ts3cr3t", "line 2 has a domain that starts with #"},
      // A control character would break the Cookie header on the wire.
      {"tessaly.com\tTRUE\t/\tTRUE\t0\tsid\ts3cr3t\rX-Injected: yes",
       "line 2 holds a control character"},
      {"tessaly.com\tTRUE\t/\tTRUE\t0\tsid\ts3cr3t\x01", "line 2 holds a control character"},
      {"tessaly.com\tTRUE\t/\tTRUE\t0\ts\x7fid\ts3cr3t", "line 2 holds a control character"},
      {"tessaly.com\tTRUE\t/\tTRUE\t0\ts\x1bid\ts3cr3t", "line 2 holds a control character"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.line);
    std::vector<Cookie> cookies;
    std::vector<std::string> warnings;
    // The comment line in front makes the bad line number 2, which shows that comments count in
    // the numbering. The return is false because one line was skipped, even though the good line
    // after it still gives its cookie.
    EXPECT_FALSE(hostcli::ParseCookies(
        "# first\n" + entry.line + "\ntessaly.com\tTRUE\t/\tTRUE\t0\tnext\tv\n", &cookies,
        &warnings));
    ASSERT_EQ(warnings.size(), 1u);
    // Only the beginning is compared, so the wording after it may change without touching this
    // table. The search for s3cr3t below covers the whole warning.
    EXPECT_EQ(warnings[0].rfind(entry.warning, 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[0].find("s3cr3t"), std::string::npos) << warnings[0];
    // Exactly one cookie is left, so the bad line has neither added a half-read entry nor stopped
    // the reading of the line after it.
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, "next");
  }
}

// A CR at the end of a line is dropped however many there are, with or without an LF after them.
// This differs from a CR inside a line, which the test above expects to be refused as a control
// character.
TEST(CookieFileTest, AByteOrderMarkAndEveryCarriageReturnAtALinesEndAreSkipped) {
  std::vector<Cookie> cookies;
  std::vector<std::string> warnings;
  EXPECT_TRUE(
      hostcli::ParseCookies("\xEF\xBB\xBFtessaly.com\tTRUE\t/\tTRUE\t0\tsid\tv\r\r\n"
                            "tessaly.com\tTRUE\t/\tTRUE\t0\tbare\r\r\r",
                            &cookies, &warnings));
  // The second line has six fields and ends in three CRs with no LF. Its name must come out as
  // bare, without the CRs, and its value as empty.
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[0].domain, "tessaly.com");
  EXPECT_EQ(cookies[0].value, "v");
  EXPECT_EQ(cookies[1].name, "bare");
  EXPECT_EQ(cookies[1].value, "");
  // A mark anywhere but at the start is part of its line.
  EXPECT_TRUE(hostcli::ParseCookies("\n\xEF\xBB\xBFtessaly.com\tTRUE\t/\tTRUE\t0\tsid\tv\n",
                                    &cookies, &warnings));
  // The vector still held two cookies from the parse above, and the new one is now at index 0: a
  // parse replaces what the vector held rather than adding to it.
  EXPECT_EQ(cookies.at(0).domain, "\xEF\xBB\xBFtessaly.com");
}

// Every cookie that reads is written so that it reads back the same.
TEST(CookieFileTest, WhatReadsIsWrittenBackToReadTheSame) {
  // These are the lines most likely to change on the way through: a dot that disagrees with the
  // flag, an expiry with leading zeros, blanks around name and value, bytes beyond ASCII, and # or
  // = where they could be taken for syntax. The domain #x is accepted only behind #HttpOnly_,
  // since that prefix keeps the written line from being a comment.
  const std::string lines[] = {
      ".tessaly.com\tTRUE\t/\tTRUE\t4102444800\tsid\ta=b;c",
      "tessaly.com\tFALSE\t/\tFALSE\t0\tsid\tv",
      ".tessaly.com\tFALSE\t/\tFALSE\t0\tsid\tv",  // the dot, with FALSE
      "tessaly.com\tTRUE\t/\tFALSE\t0\tsid\tv",    // TRUE, without the dot
      "#HttpOnly_.tessaly.com\tTRUE\t/a b/\tTRUE\t000000000000000007\tsid\t",
      "#HttpOnly_#x\tFALSE\t/\tFALSE\t0\tsid\tv",
      "tessaly.com\ttrue\t/\tfalse\t0\tempty",  // six fields
      "tessaly.com\tTRUE\t/\tTRUE\t0\tsid\tends in CR\r\r",
      "tessaly.com\tTRUE\t/\tTRUE\t0\t sid \t  spaced  ",
      "tessaly.com\tTRUE\t/\tTRUE\t0\tsid\t#HttpOnly_\xc3\xa9\xff",
      "xn--tssly-9ra.com\tTRUE\t/#\tTRUE\t999999999999999999\t=\t==",
      "tessaly.com\tTRUE\t/\tTRUE\t0\t#sid\tv",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::vector<Cookie> cookies;
    std::vector<std::string> warnings;
    // What this first parse yields is the reference for the second one. The line itself is not
    // compared with the written text, since the writer may spell it differently, for example with
    // a dot added or the zeros of the expiry gone.
    hostcli::ParseCookies(line + "\n", &cookies, &warnings);
    std::vector<Cookie> again;
    std::vector<std::string> warnings_again;
    EXPECT_TRUE(hostcli::ParseCookies(hostcli::FormatCookies(cookies), &again, &warnings_again))
        << warnings_again.front();
    ASSERT_EQ(again.size(), cookies.size());
    for (size_t i = 0; i < again.size(); ++i) {
      // The fields are compared one at a time and not by CookieLine, because two cookies that
      // differ could still be written as the same line, and that is the loss this test looks for.
      EXPECT_EQ(again[i].domain, cookies[i].domain);
      EXPECT_EQ(again[i].include_subdomains, cookies[i].include_subdomains);
      EXPECT_EQ(again[i].path, cookies[i].path);
      EXPECT_EQ(again[i].secure, cookies[i].secure);
      EXPECT_EQ(again[i].http_only, cookies[i].http_only);
      EXPECT_EQ(again[i].expires, cookies[i].expires);
      EXPECT_EQ(again[i].name, cookies[i].name);
      EXPECT_EQ(again[i].value, cookies[i].value);
    }
  }
}

// A text whose last line ends in a lone CR, which the reader drops: a line
// written after it gets a line end of its own and reads as it was written.
TEST(IniFileTest, ALineAddedAfterALoneCrAtTheEndReadsAsWritten) {
  // The new line takes the line end the text already uses, and a lone CR is completed with just an
  // LF. In the second case k=1 CR becomes k=1 CR LF, not CR CR LF. A section that is not there yet
  // is added at the end after an empty line.
  const struct {
    std::string text;
    std::string section;
    std::string updated;
  } cases[] = {
      {"[a]\nk=1\r", "a", "[a]\nk=1\r\nnew=2\n"},
      {"[a]\r\nk=1\r", "a", "[a]\r\nk=1\r\nnew=2\r\n"},
      {"[a]\nk=1\r", "b", "[a]\nk=1\r\n\n[b]\nnew=2\n"},
      {"[a]\r\nk=1\r", "b", "[a]\r\nk=1\r\n\r\n[b]\r\nnew=2\r\n"},
      {"[a]\nk=1", "a", "[a]\nk=1\nnew=2\n"},
      {"[a]\r\nk=1", "b", "[a]\r\nk=1\r\n\r\n[b]\r\nnew=2\r\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.text + " + " + entry.section);
    // The map's key is the pair of section and key name, and its value is the text to write.
    const hostcli::OptionMap changes = {{{entry.section, "new"}, "2"}};
    std::string updated;
    std::string error;
    ASSERT_TRUE(hostcli::UpdateIni(entry.text, changes, &updated, &error)) << error;
    EXPECT_EQ(updated, entry.updated);
    hostcli::OptionMap options;
    ASSERT_TRUE(hostcli::ParseIni(updated, &options, &error)) << error;
    // Reading the result back shows that k is still 1, with no CR in its value and without the new
    // line glued to it.
    EXPECT_EQ(options, (hostcli::OptionMap{{{"a", "k"}, "1"}, {{entry.section, "new"}, "2"}}));
  }
}

// What the capture reader reads the site loader calls a capture; the loader
// also calls a capture what is meant as one but does not read (a list, a
// second byte order mark), so that its refusal names it as one.
TEST(HttpArchiveTest, ReadsOnlyWhatItCallsACapture) {
  // The smallest capture used here: one entry with a URL and a status, so a successful read gives
  // one page.
  const std::string archive =
      R"({"log": {"entries": [{"request": {"url": "http://a/"}, "response": {"status": 200}}]}})";
  const std::string bom = "\xEF\xBB\xBF";
  // The first flag is what IsHttpArchive says, the second what ReadHttpArchive returns. A row may
  // be called a capture and not read, but no row reads without being called one.
  const struct {
    std::string content;
    bool called;
    bool reads;
  } cases[] = {
      {archive, true, true},
      {bom + archive, true, true},
      {bom + " \r\n\t" + archive, true, true},
      {bom + bom + archive, true, false},
      {" " + bom + archive, false, false},
      {"[" + archive + "]", true, false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.content);
    std::map<std::string, refhost::Page> pages;
    std::string error;
    EXPECT_EQ(hostcli::IsHttpArchive(entry.content), entry.called);
    EXPECT_EQ(hostcli::ReadHttpArchive(entry.content, &pages, &error), entry.reads) << error;
    // A refused capture leaves the map empty, so a caller never sees pages from half a file.
    EXPECT_EQ(pages.size(), entry.reads ? 1u : 0u);
  }
}

// With kNone the status decides: 408, 429 and the range from 500 to 599 may pass, while 600 is
// already outside it. With another failure the kind alone decides, which is why a timeout after
// status 200 may pass and a page that was too large with the same status may not.
TEST(FetchPolicyTest, WhatMayPassLater) {
  const struct {
    FetchFailure failure;
    long status;
    bool may_pass;
  } cases[] = {
      {FetchFailure::kNone, 200, false},      {FetchFailure::kNone, 404, false},
      {FetchFailure::kNone, 403, false},      {FetchFailure::kNone, 408, true},
      {FetchFailure::kNone, 429, true},       {FetchFailure::kNone, 500, true},
      {FetchFailure::kNone, 503, true},       {FetchFailure::kNone, 599, true},
      {FetchFailure::kNone, 600, false},      {FetchFailure::kNoConnection, 0, true},
      {FetchFailure::kNameNotFound, 0, true}, {FetchFailure::kTimeout, 0, true},
      {FetchFailure::kTimeout, 200, true},    {FetchFailure::kCertificate, 0, false},
      {FetchFailure::kTooLarge, 200, false},  {FetchFailure::kOther, 0, false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::string(hostcli::FailureName(entry.failure)) + " " +
                 std::to_string(entry.status));
    EXPECT_EQ(hostcli::MayPass(entry.failure, entry.status), entry.may_pass);
  }
}

TEST(FetchPolicyTest, TheWaitsDoubleAndRetryAfterCountsUpToItsBound) {
  // Retries count from 1, and without a Retry-After the wait is 2 to the power of retry minus 1:
  // retry 3 gives 4 seconds and retry 6 gives 32. Retry 7 would give 64, and the bound is expected
  // in its place. A retry_after of -1 stands for none given, while 0 is a real answer that means
  // no wait. A given value replaces the doubling even when it is shorter: retry 5 would wait 16
  // seconds, but 3 is taken.
  const struct {
    int retry;
    long retry_after;
    long wait;
  } cases[] = {
      {1, -1, 1},
      {2, -1, 2},
      {3, -1, 4},
      {6, -1, 32},
      {7, -1, hostcli::kMaxRetryWaitSeconds},
      {hostcli::kMaxRetries, -1, hostcli::kMaxRetryWaitSeconds},
      {1, 0, 0},
      {1, 7, 7},
      {5, 3, 3},
      {1, hostcli::kMaxRetryAfterSeconds + 1, hostcli::kMaxRetryAfterSeconds},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::to_string(entry.retry) + " " + std::to_string(entry.retry_after));
    EXPECT_EQ(hostcli::RetryWaitSeconds(entry.retry, entry.retry_after), entry.wait);
  }
}

TEST(TextKitTest, NumbersAreWholeDecimalTextsInTheirRange) {
  // Both ends of the range belong to it, so 10 is read in 0 to 10 and 11 is not. A minus is
  // allowed, a plus is not, and leading zeros are harmless. The text of 23 nines checks that a
  // number too long for the type is refused and does not wrap round into the range.
  const struct {
    const char* text;
    long long low, high;
    bool read;
    long long value;
  } cases[] = {
      {"0", 0, 10, true, 0},
      {"10", 0, 10, true, 10},
      {"11", 0, 10, false, 0},
      {"-32768", -32768, 32767, true, -32768},
      {"-32769", -32768, 32767, false, 0},
      {"007", 0, 10, true, 7},
      {"", 0, 10, false, 0},
      {"-", -10, 10, false, 0},
      {"+1", 0, 10, false, 0},
      {" 1", 0, 10, false, 0},
      {"1 ", 0, 10, false, 0},
      {"1x", 0, 10, false, 0},
      {"0x1", 0, 10, false, 0},
      {"--1", -10, 10, false, 0},
      {"99999999999999999999999", 0, 10, false, 0},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.text);
    long long value = 0;
    EXPECT_EQ(hostcli::ReadWholeNumber(entry.text, entry.low, entry.high, &value), entry.read);
    // The value starts at 0 and must still be 0 after a refusal, so a text such as 11 or 1x may
    // not leave a partly read number behind.
    EXPECT_EQ(value, entry.value);
  }
}

TEST(TextKitTest, TrimsSplitsAndComparesByAsciiRules) {
  EXPECT_EQ(hostcli::TrimBlanks(" \t a b\t "), "a b");
  EXPECT_EQ(hostcli::TrimBlanks("\r a \n"), "\r a \n");  // blanks are spaces and tabs only
  EXPECT_EQ(hostcli::TrimBlanks(" \t "), "");
  // Empty parts are kept, at the ends as well as in the middle, so four separators give five
  // parts. The parts are views into the text that was split, so that text must outlive them; a
  // literal does.
  const std::vector<std::string_view> parts = hostcli::SplitAt(":a::b:", ':');
  EXPECT_EQ(parts, (std::vector<std::string_view>{"", "a", "", "b", ""}));
  // A text without a separator is one part, and that holds for the empty text too: the result is
  // one empty part, not an empty list.
  EXPECT_EQ(hostcli::SplitAt("", ':'), std::vector<std::string_view>{""});
  EXPECT_TRUE(hostcli::SameIgnoringAsciiCase("Set-Cookie", "set-cOOKIE"));
  EXPECT_FALSE(hostcli::SameIgnoringAsciiCase("Set-Cookie", "Set-Cookie2"));
  // These two bytes differ by 0x20, just as an ASCII capital and its small letter do. Folding by
  // that bit alone would wrongly make them equal.
  EXPECT_FALSE(hostcli::SameIgnoringAsciiCase("\xC9", "\xE9"));  // no letters beyond ASCII
  EXPECT_TRUE(hostcli::SameIgnoringAsciiCase("AZ", "az"));       // the first letter and the last
  // @ is 0x40 and the backquote 0x60, and below [ is 0x5B and { is 0x7B. Each pair is again 0x20
  // apart but lies just outside A to Z, so a range that is off by one at either end shows up here.
  EXPECT_FALSE(hostcli::SameIgnoringAsciiCase("@", "`"));        // the bytes right beside them
  EXPECT_FALSE(hostcli::SameIgnoringAsciiCase("[", "{"));
  EXPECT_FALSE(hostcli::SameIgnoringAsciiCase("Set-Cookie", "Set-Cookiz"));  // the last byte
  // Control characters are the bytes below 0x20 except the tab, and 0x7F. The position must not
  // matter, so one stands in the middle and one at the end.
  for (const char* control : {"\x1f", "a\rb", "\x7f", "a\n"}) {
    EXPECT_TRUE(hostcli::HoldsControlCharacter(control)) << control;
  }
  // The blank and the tilde are the first and last printable ASCII characters. The bytes of the
  // accented letter are negative where char is signed, so a plain comparison with 0x20 would take
  // them for control characters.
  for (const char* plain : {"a\tb", " ~", "\xc3\xa9", ""}) {
    EXPECT_FALSE(hostcli::HoldsControlCharacter(plain)) << plain;
  }
  EXPECT_EQ(hostcli::WithoutByteOrderMark("\xEF\xBB\xBF[a]"), "[a]");
  EXPECT_EQ(hostcli::WithoutByteOrderMark("\xEF\xBB\xBF\xEF\xBB\xBF"), "\xEF\xBB\xBF");  // one
  // Two of the mark's three bytes are no mark and stay, and the check may not read past the end of
  // so short a text.
  EXPECT_EQ(hostcli::WithoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(hostcli::WithoutByteOrderMark("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");
  EXPECT_TRUE(hostcli::IsDigits("0123456789"));
  EXPECT_FALSE(hostcli::IsDigits(""));
  EXPECT_FALSE(hostcli::IsDigits("12a"));
}

// ---- the options file ----

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// What stands where the options file goes but cannot be read again is not
// replaced, and the file's name and why come back.
TEST(IniFileTest, AnOptionsFileThatCannotBeReadAgainIsNotWritten) {
  namespace fs = std::filesystem;
  // A random number in the name keeps test runs that share the temporary folder out of each
  // other's way.
  const fs::path dir =
      fs::temp_directory_path() / ("tessaly-ini-" + std::to_string(std::random_device()()));
  // A folder under the file's own name is something that exists but cannot be read as a file, and
  // it needs no change of access rights to set up.
  const fs::path folder = dir / "options.ini";
  fs::create_directories(folder);
  hostcli::OptionMap changes;
  changes[{"tessaly_com", "Key"}] = "value";
  std::string error;
  // The parent folder exists, so kRefused is not what makes this fail. The expectations here are
  // EXPECT and not ASSERT, so a failing one does not return early and the folder is still removed
  // at the end.
  EXPECT_FALSE(
      hostcli::WriteIniFile(folder.string(), changes, hostcli::MissingFolder::kRefused, &error));
  EXPECT_EQ(error, folder.string() + ": cannot read the options file again: a folder, not a file");
  EXPECT_TRUE(fs::is_directory(folder));
  // Nothing may have been written into the folder that stands in the file's place.
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(dir);
}

TEST(IniFileTest, SectionsAndKeysMatchInAnyCaseAfterAByteOrderMark) {
  const std::string mark = kByteOrderMark;
  // The section and key to look up are spelled differently from the text on purpose. The second
  // row also has blanks around the key and the value, which must not become part of either.
  const struct {
    std::string text;
    std::string section, key, value;
  } cases[] = {
      {mark + "[tessaly_com]\nforcelanguage=fr-FR\n", "tessaly_com", "ForceLanguage", "fr-FR"},
      {mark + "[TESSALY_COM]\r\n FORCELANGUAGE = fr-FR\r\n", "Tessaly_Com", "ForceLanguage",
       "fr-FR"},
      // Of one key in two spellings, the last line counts.
      {"[a]\nKey=1\n[A]\nKEY=2\n", "a", "key", "2"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.text);
    hostcli::OptionMap options;
    std::string error;
    ASSERT_TRUE(hostcli::ParseIni(entry.text, &options, &error)) << error;
    // In the last row two sections and two keys differ only in case, and they must fall together
    // into a single entry.
    ASSERT_EQ(options.size(), 1u);
    // The lookup uses the caller's spelling, so it is the map's own comparison that has to ignore
    // case, not just the reader.
    const auto found = options.find({entry.section, entry.key});
    ASSERT_NE(found, options.end());
    EXPECT_EQ(found->second, entry.value);
  }
  // One mark is skipped, not a second.
  hostcli::OptionMap options;
  std::string error;
  EXPECT_FALSE(hostcli::ParseIni(mark + mark + "[a]\n", &options, &error));
  EXPECT_EQ(error, "line 1: neither [section] nor key=value");
}

TEST(IniFileTest, AKeyWrittenInAnotherCaseChangesItsLineAndTheMarkStays) {
  const std::string mark = kByteOrderMark;
  // An update touches only the value. In the first row the line keeps its lower case key and the
  // blanks around the equals sign, and the added line takes CR LF from the text. In the second row
  // Z goes right after the section's last key, before the empty line that sets off the next
  // section. A section written into an empty text gets no empty line in front of it.
  const struct {
    std::string text;
    hostcli::OptionMap changes;
    std::string updated;
  } cases[] = {
      {mark + "[tessaly_com]\r\nforcelanguage = fr-FR\r\n",
       {{{"tessaly_com", "ForceLanguage"}, "de-DE"}, {{"tessaly_com", "PromptForFiles"}, "1"}},
       mark + "[tessaly_com]\r\nforcelanguage = de-DE\r\nPromptForFiles=1\r\n"},
      // The section as the file spells it takes the new key; no second one.
      {"[TESSALY_COM]\nx=1\n\n[other]\ny=2\n",
       {{{"tessaly_com", "X"}, "3"}, {{"tessaly_com", "Z"}, "4"}},
       "[TESSALY_COM]\nx=3\nZ=4\n\n[other]\ny=2\n"},
      {mark, {{{"a", "k"}, "v"}}, mark + "[a]\nk=v\n"},
      {"", {{{"a", "k"}, "v"}}, "[a]\nk=v\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.text);
    std::string updated, error;
    ASSERT_TRUE(hostcli::UpdateIni(entry.text, entry.changes, &updated, &error)) << error;
    EXPECT_EQ(updated, entry.updated);
  }
}

// ---- forms ----

// A select of three items as the plug-in describes one: CR LF line ends,
// fields it does not know, an empty field, keys like an item's that are not.
constexpr char kSelectForm[] =
    "type=form|caption=Pick\r\n"
    "type=select|name=lang|left=5||value=1|item0=en|itemx=no|item1=de|item=no|item2=fr\r\n";

// Answers count from 1 while the form's value and the reply count from 0. The answer 2 therefore
// replies lang=1, the item de, and Enter gives the same because the form starts with value=1.
TEST(TerminalFormTest, AnItemNumberIsDigitsOnlyAtMostNineInTheSelectsRange) {
  const hostcli::Form form = hostcli::ParseForm(kSelectForm);
  EXPECT_EQ(form.caption, "Pick");
  ASSERT_EQ(form.controls.size(), 1u);
  // The fields itemx and item are not items, as no digits follow the word, and neither they nor
  // the empty field disturb the order of the real ones.
  EXPECT_EQ(form.controls[0].items, (std::vector<std::string>{"en", "de", "fr"}));
  // The answer, one line; "" when it is refused and the answers then end.
  const struct {
    const char* answer;
    const char* reply;
  } cases[] = {
      {"2", "lang=1\n"},
      {"02", "lang=1\n"},
      {"000000003", "lang=2\n"},
      {"2\r", "lang=1\n"},
      {"", "lang=1\n"},  // Enter keeps the form's value
      {"0000000002", ""},
      {"+2", ""},
      {" 2", ""},
      {"-1", ""},
      {"0", ""},
      {"4", ""},
      {"99999999999999999999", ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.answer);
    // There is just this one line of answers. When it is refused the next read finds the end of
    // the stream, the form counts as cancelled, and the reply is empty.
    std::istringstream answers(std::string(entry.answer) + "\n");
    hostcli::TerminalSettings terminal;
    terminal.answers = &answers;
    // RunForm is given only the form's text and takes its answers from the terminal set up here.
    // The stream lives for one round of the loop, so the terminal has to be set up anew before
    // each RunForm.
    hostcli::SetUpTerminal(terminal);
    EXPECT_EQ(hostcli::RunForm(kSelectForm), entry.reply);
  }
}

TEST(TerminalFormTest, TheItemMarkedIsTheOneTheValueNames) {
  // The form's value counts from 0 and the drawn numbers from 1, so value 2 marks the line with 3.
  // A value that is out of range, signed, empty or longer than nine digits marks no item, and none
  // is chosen in its stead.
  const struct {
    const char* value;
    const char* marked;  // "" for none
  } cases[] = {
      {"2", "  * 3) fr"}, {"02", "  * 3) fr"}, {"0", "  * 1) en"}, {"3", ""}, {"-1", ""},
      {"-0", ""},         {"+1", ""},          {"0000000001", ""}, {"", ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.value);
    hostcli::Form form = hostcli::ParseForm(kSelectForm);
    form.controls.at(0).value = entry.value;
    const std::string drawn = hostcli::DrawForm(form);
    const size_t star = drawn.find("  * ");
    // The marked line is cut out from its star up to the line end, so the number and the item's
    // text are both compared. With no star the result is empty, which is how the table writes
    // none.
    const std::string marked =
        star == std::string::npos ? "" : drawn.substr(star, drawn.find('\n', star) - star);
    EXPECT_EQ(marked, entry.marked) << drawn;
  }
}

// ---- the command line ----

TEST(CommandLineTest, AnOptionsNumberIsWholeAtMostTwelveCharactersInItsRange) {
  // The limit counts characters, the minus included: -00000000007 has twelve and is read, while a
  // zero more than that is refused although the number is small. The first three refusals and the
  // two ends of the range show that length and range are separate checks.
  const struct {
    const char* value;
    bool read;
    int32_t host_version;
  } cases[] = {
      {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"000000000007", true, 7},
      {"-00000000007", true, -7},
      {"2147483648", false, 0},
      {"0000000000007", false, 0},  // thirteen characters
      {"+7", false, 0},
      {" 7", false, 0},
      {"7 ", false, 0},
      {"7\r", false, 0},
      {"-", false, 0},
      {"", false, 0},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.value);
    std::vector<std::string> words = {"tessaly-host", "resolve", "--host-version", entry.value,
                                      "http://www.tessaly.com/"};
    std::vector<char*> argv;
    // The pointers lead into the strings in words, so that vector must not change while argv is in
    // use. Unlike the argv of main, this one has no null pointer at its end, so the parser has to
    // go by the count.
    for (std::string& word : words) argv.push_back(word.data());
    hostcli::Invocation in;
    std::string error;
    ASSERT_EQ(hostcli::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &in, &error),
              entry.read)
        << error;
    if (entry.read) {
      EXPECT_EQ(in.host_version, entry.host_version);
    } else {
      // The refused value is quoted as it was given, blanks and CR included, and the message names
      // the command whose help applies.
      EXPECT_EQ(error, "--host-version: takes a whole number, not \"" + std::string(entry.value) +
                           "\" (see tessaly-host help resolve)");
    }
  }
}

// What --http runs with when no time limit is given: limits that the options
// themselves would take, the connection's within the page's.
TEST(CommandLineTest, TheTimeLimitsByDefaultAreOnesTheirOptionsTake) {
  // An ASSERT returns without a value and so cannot stand in a lambda that returns bool. The
  // failure is recorded here with its error, and the caller asserts on the result to stop the
  // test.
  auto parse = [](std::vector<std::string> words, hostcli::Invocation* in) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    std::string error;
    const bool read =
        hostcli::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), in, &error);
    EXPECT_TRUE(read) << error;
    return read;
  };
  hostcli::Invocation defaults;
  ASSERT_TRUE(parse({"tessaly-host", "resolve", "--http", "http://www.tessaly.com/"}, &defaults));
  EXPECT_LE(defaults.connect_timeout_seconds, defaults.timeout_seconds);
  const struct {
    const char* option;
    // A pointer to member lets one loop read the same field from the defaults and from the newly
    // parsed invocation.
    long hostcli::Invocation::*seconds;
  } limits[] = {
      {"--timeout", &hostcli::Invocation::timeout_seconds},
      {"--connect-timeout", &hostcli::Invocation::connect_timeout_seconds},
  };
  for (const auto& limit : limits) {
    SCOPED_TRACE(limit.option);
    // The default is turned into text and handed to its own option. If a default were ever moved
    // outside the range the option takes, the parse below would refuse it.
    const std::string given = std::to_string(defaults.*limit.seconds);
    hostcli::Invocation in;
    ASSERT_TRUE(
        parse({"tessaly-host", "resolve", "--http", limit.option, given, "http://www.tessaly.com/"},
              &in));
    EXPECT_EQ(in.*limit.seconds, defaults.*limit.seconds);
  }
}

TEST(ProgressLineTest, AnAmountIsInBytesUpTo10KiBThenInKiBUpTo10MiB) {
  // Amounts are rounded down: 5000000 bytes are 4882.8 KiB and show as 4882 KiB, and one byte
  // short of 10 MiB still shows as 10239 KiB. MiB is the largest unit, so 5 GiB shows as 5120 MiB.
  // The 5LL matters, as shifting a plain int that far would overflow where int has 32 bits.
  const struct {
    long long bytes;
    const char* shown;
  } cases[] = {
      {0, "0 B"},
      {10 * 1024 - 1, "10239 B"},
      {10 * 1024, "10 KiB"},
      {5000000, "4882 KiB"},
      {10 * 1024 * 1024 - 1, "10239 KiB"},
      {10 * 1024 * 1024, "10 MiB"},
      {(5LL << 30) + 1, "5120 MiB"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.bytes);
    EXPECT_EQ(hostcli::ProgressAmount(entry.bytes), entry.shown);
  }
}

TEST(DumpFolderTest, ALinksFolderIsItsPositionAndTheIdItNamesInPlainCharactersOnly) {
  const std::string details = "https://www.tessaly.com/en-us/download/details.aspx";
  // The position in front keeps two links with the same id apart, as the first two rows show, and
  // keeps a name from being just dots. Replacement goes byte by byte, so an accented letter of two
  // bytes becomes two underscores. The limit of 64 applies to the id and not to the whole name,
  // and an id that is missing or empty leaves the position without a dash.
  const struct {
    size_t position;
    std::string link;
    std::string folder;
  } cases[] = {
      {1, details + "?id=1001", "1-1001"},
      {2, details + "?ID=1001&lang=en", "2-1001"},    // any case; up to the next parameter
      {3, details + "?id=1001#top", "3-1001"},        // or the fragment
      {4, details + "?familyid=7&id=42", "4-42"},     // the last id named
      {5, details + "?id=../../x y", "5-.._.._x_y"},  // no separator, no blank
      {6, details + "?id=\xc3\xa9t\xc3\xa9", "6-__t__"},
      {7, details + "?id=" + std::string(70, 'a'), "7-" + std::string(64, 'a')},
      {8, details, "8"},
      {9, details + "?id=&lang=en", "9"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.link);
    EXPECT_EQ(hostcli::DumpFolderName(entry.position, entry.link), entry.folder);
  }
}

// What a failed link's note says: the first reason that holds, what was
// fetched last, the last log line; a quote on one line, cut after 200 bytes.
TEST(LinkReportTest, TheFailureNoteSaysWhyInOneLineWithItsQuotesCut) {
  const std::string link = "https://www.tessaly.com/x";
  auto box = [](const std::string& caption, const std::string& text) {
    refhost::MessageBoxCall call;
    call.caption = caption;
    call.text = text;
    return call;
  };
  // The URL is the same for each record, so the table varies only what the note depends on:
  // whether a page came, its status and length, the error, and whether the failure may pass.
  auto fetch = [](bool answered, long status, const std::string& text, const std::string& error,
                  bool may_pass) {
    hostcli::FetchRecord record;
    record.url = "https://www.tessaly.com/p";
    record.answered = answered;
    record.status = status;
    record.page.text = text;
    record.error = error;
    record.may_pass = may_pass;
    return record;
  };
  const std::string lead = "no file link for " + link + ": ";
  // The parenthesis stays open here, and each row closes it after its own details.
  const std::string fetched = "; last page fetched: https://www.tessaly.com/p (";
  // The reasons rank in this order: a not found result, a form with an empty reply, the last
  // message box, then what the fetches brought. The cut is at 200 bytes with the caption counted:
  // "C: " and 197 letters make 200 and stay whole, one letter more is cut to 200 and gets the
  // dots. In the row that may pass, the flag is set on the first fetch only, so an earlier fetch
  // is enough for the hint, while the page named is the last one. Its status 0 is left out.
  const struct {
    const char* what;
    std::vector<std::string> results;
    std::vector<hostcli::FormRecord> forms;
    std::vector<refhost::MessageBoxCall> boxes;
    std::vector<hostcli::FetchRecord> fetches;
    std::vector<std::string> log;
    std::string note;
  } cases[] = {
      {"nothing", {}, {}, {}, {}, {}, lead + "nothing was fetched"},
      {"not found before a cancelled form and a box",
       {"%notfound%"},
       {{"type=form", ""}},
       {box("C", "t")},
       {},
       {},
       lead + "the site's page says it cannot be found"},
      {"a cancelled form before a box",
       {},
       {{"type=form", "a=1\n"}, {"type=form", ""}},
       {box("C", "t")},
       {},
       {},
       lead + "a form was cancelled"},
      {"the last box, its line breaks one blank each",
       {},
       {{"type=form", "a=1\n"}},
       {box("First", "x"), box("Plugin", "one\r\ntwo\n\nthree\n")},
       {},
       {},
       lead + "the plug-in showed \"Plugin: one two three \""},
      {"a quote of 200 bytes whole",
       {},
       {},
       {box("C", std::string(197, 'q'))},
       {},
       {},
       lead + "the plug-in showed \"C: " + std::string(197, 'q') + "\""},
      {"a quote of 201 bytes cut",
       {},
       {},
       {box("C", std::string(198, 'q'))},
       {},
       {},
       lead + "the plug-in showed \"C: " + std::string(197, 'q') + "...\""},
      {"no page came",
       {},
       {},
       {},
       {fetch(false, 0, "", "refused\nby the peer", false)},
       {},
       lead + "no page came" + fetched + "no page: refused by the peer)"},
      {"an error cut",
       {},
       {},
       {},
       {fetch(false, 0, "", std::string(201, 'e'), false)},
       {},
       lead + "no page came" + fetched + "no page: " + std::string(200, 'e') + "...)"},
      {"an empty page",
       {},
       {},
       {},
       {fetch(true, 200, "", "", false)},
       {},
       lead + "the page was empty" + fetched + "HTTP 200, 0 bytes)"},
      {"the last fetch and log line; may pass",
       {"%notfound%"},
       {},
       {},
       {fetch(false, 503, "", "x", true), fetch(true, 0, "page", "", false)},
       {"first", "last\nline " + std::string(200, 'l')},
       lead + "the site's page says it cannot be found" + fetched + "4 bytes)" +
           "; last log line: \"last line " + std::string(190, 'l') + "...\"" +
           "; this may pass: try again later"},
      {"no file listed",
       {},
       {},
       {},
       {fetch(true, 404, "abc", "", false)},
       {},
       lead + "no file was listed" + fetched + "HTTP 404, 3 bytes)"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    hostcli::LinkReport report;
    report.link = link;
    report.results = entry.results;
    report.forms = entry.forms;
    report.message_boxes = entry.boxes;
    report.fetches = entry.fetches;
    report.log = entry.log;
    // The whole note is compared, which also fixes the order of its parts: the reason, the last
    // page fetched, the last log line, and the hint to try again.
    EXPECT_EQ(hostcli::FailureNote(report), entry.note);
  }
}

}  // namespace
