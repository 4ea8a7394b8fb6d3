// The settings dialog through PlgGetOptions: what it reads, the form it
// shows, the options it writes back for each answer, the custom-language
// check and cancelling.
#include <string>
#include <utility>
#include <vector>

#include "tests/host_fixture.h"

namespace hosttest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The order of this list is what the tests count by. A code's place from 0 is the number in the
// select line's "value=" and in the reply's "lngname=": en-US is 0, de-DE 5, zh-HK 32. The two
// extra entries follow the 33 codes, so <custom> is 33 and <default> 34. The "itemN" names in the
// form count from 1 and are one higher, so value=34 selects item35.
constexpr char kBuiltInList[] =
    "en-US|ru-RU|bg-BG|cs-CZ|da-DK|de-DE|el-GR|es-ES|et-EE|fi-FI|fr-FR|he-IL|hr-HR|it-IT|ja-JP|"
    "ko-KR|lt-LT|lv-LV|nb-NO|nl-NL|pl-PL|pt-BR|pt-PT|ro-RO|sv-SE|sk-SK|sl-SI|th-TH|tr-TR|uk-UA|"
    "zh-CN|zh-TW|zh-HK";

// The form with nothing stored, one string per line (each ends with LF).
const std::vector<std::string> kEmptyStoreForm = {
    "type=form|width=300|height=210|caption=Settings for tessaly_com plugin:\n",
    "type=checkbox|left=5|top=10|width=250|height=17|caption=Prompt for files (if several files "
    "available for link)|name=prompt|value=0\n",
    "type=label|left=5|top=25|width=300|height=5|value=____________________________________________"
    "__"
    "\n",
    "type=label|left=5|top=45|width=135|height=17|value=Pre-selected language:\n",
    "type=select|left=120|top=43|width=70|height=20|name=lngname|value=34|item1=en-US|item2=ru-RU|"
    "item3=bg-BG|item4=cs-CZ|item5=da-DK|item6=de-DE|item7=el-GR|item8=es-ES|item9=et-EE|item10=fi-"
    "FI|item11=fr-FR|item12=he-IL|item13=hr-HR|item14=it-IT|item15=ja-JP|item16=ko-KR|item17=lt-LT|"
    "item18=lv-LV|item19=nb-NO|item20=nl-NL|item21=pl-PL|item22=pt-BR|item23=pt-PT|item24=ro-RO|"
    "item25=sv-SE|item26=sk-SK|item27=sl-SI|item28=th-TH|item29=tr-TR|item30=uk-UA|item31=zh-CN|"
    "item32=zh-TW|item33=zh-HK|item34=<custom>|item35=<default>\n",
    "type=label|left=200|top=45|width=50|height=17|value=custom:\n",
    "type=edit|left=240|top=43|width=40|height=20|name=customlngname|value=\n",
    "type=checkbox|left=5|top=65|width=130|height=17|caption=Prompt for "
    "language|name=promptlng|value=0\n",
    "type=label|left=5|top=80|width=300|height=5|value=____________________________________________"
    "__"
    "\n",
    "type=label|left=5|top=100|width=140|height=17|value=Save Additional Info section to html "
    "file:\n",
    "type=edit|left=195|top=98|width=80|height=20|name=descname|value=\n",
    "type=label|left=5|top=115|width=100|height=17|value=(you can use %filename% template)\n",
};

// Line numbers (from 0) of the lines that carry stored values.
constexpr size_t kPromptLine = 1;
// These count elements of kEmptyStoreForm, not source rows: neighbouring literals with no comma
// between them join into one element. A line added to or removed from the form shifts the numbers
// behind it.
constexpr size_t kSelectLine = 4;
constexpr size_t kCustomLine = 6;
constexpr size_t kPromptLngLine = 7;
constexpr size_t kDescLine = 10;

// Adds no separator, because the lines bring their own LF. The result can therefore be compared
// with the host's form byte for byte.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

// The form cut behind each LF.
std::vector<std::string> FormLines(const std::string& form) {
  // The LF stays at the end of its piece, so the pieces compare directly with kEmptyStoreForm.
  // "a\nb" gives "a\n" and "b": a last piece without LF is kept and shows up as a difference. An
  // empty form gives no pieces.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < form.size()) {
    const size_t feed = form.find('\n', start);
    const size_t end = feed == std::string::npos ? form.size() : feed + 1;
    lines.push_back(form.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The empty-store select line with another value; the built-in items stay.
std::string BuiltInSelect(const std::string& value) {
  const std::string& line = kEmptyStoreForm[kSelectLine];
  // "value=" has six characters, so this is the place of the "3" in "34". The two digits are cut
  // out and the new value, of whatever length, goes in: "5" gives "value=5|item1=en-US...". The
  // search text must match the default line, so both change together if the built-in list gets
  // another length.
  const size_t at = line.find("value=34|") + 6;
  return line.substr(0, at) + value + line.substr(at + 2);
}

// A form reply as the host writes it: one "name=value" line per named control.
std::string Reply(const std::string& prompt, const std::string& index, const std::string& custom,
                  const std::string& prompt_lng, const std::string& desc) {
  // The order is that of the named controls in the form. It matters, since the plug-in takes the
  // values by line and not by name. Values go in unescaped, which lets a case put "=" into one of
  // them.
  return "prompt=" + prompt + "\nlngname=" + index + "\ncustomlngname=" + custom +
         "\npromptlng=" + prompt_lng + "\ndescname=" + desc + "\n";
}

using Options = std::vector<std::pair<std::string, std::string>>;

// A test runs in a fixed order: Store() fills the host's options, form_replies holds the answers
// to come, OpenSettings() runs the dialog to its end, and Writes() with the host's records shows
// what happened.
class SettingsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    Init();
    // Cleared after Init(), so that whatever starting the plug-in recorded does not count as the
    // dialog's. The tests compare the complete list of option reads and would fail on an extra
    // one.
    host().calls.clear();
    host().option_reads.clear();
  }

  // Options are keyed by section and name, and the section is taken from plg_name at the moment of
  // the call. Tests that reset the host therefore set plg_name first; otherwise the values would
  // land in another section. A key given twice keeps its last value.
  void Store(const Options& options) {
    for (const auto& [key, value] : options) host().options[{host().plg_name, key}] = value;
  }

  // The result does not tell an answer from a cancel: the tests expect 0 for both. What was chosen
  // shows only in the option writes.
  int32_t OpenSettings() { return plugin().get_options(); }

  // The option writes as "key=value", after checking that each went to the
  // plug-in's section.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (const refhost::OptionWrite& write : host().option_writes) {
      // EXPECT and not ASSERT, because a fatal GoogleTest assertion can only stand in a function
      // returning void. A write to a wrong section is reported with its key and still appears in
      // the returned list.
      EXPECT_EQ(write.section, host().plg_name) << write.key;
      writes.push_back(write.key + "=" + write.value);
    }
    return writes;
  }
};

TEST_F(SettingsTest, EmptyStoreShowsTheDefaultForm) {
  EXPECT_EQ(OpenSettings(), 0);
  // Fatal, because the next line indexes forms[0] and must not run when no form was shown.
  ASSERT_EQ(host().forms.size(), 1u);
  EXPECT_EQ(host().forms[0], Joined(kEmptyStoreForm));
}

// With nothing stored, the value recorded for a read is the default that the dialog asked with.
// ElementsAre checks the order and the number of reads too, so an added, dropped or moved read
// fails here.
TEST_F(SettingsTest, ReadsTheFiveOptionsInOrderWithTheDialogsDefaults) {
  OpenSettings();
  std::vector<std::string> reads;
  for (const refhost::OptionWrite& read : host().option_reads) {
    EXPECT_EQ(read.section, host().plg_name);
    reads.push_back(read.key + "=" + read.value);
  }
  // The last element starts from a std::string because two character arrays cannot be joined with
  // "+".
  EXPECT_THAT(reads, ElementsAre("PromptForFiles=0",
                                 "ForceLanguage=", "DescFileName=", "PromptForLanguage=0",
                                 std::string("AvailableLanguages=") + kBuiltInList));
}

// Stored options and the lines of the form they change; every other line is
// that of the empty store.
struct FormCase {
  const char* name;
  Options stored;
  std::vector<std::pair<size_t, std::string>> changed_lines;
};

TEST_F(SettingsTest, FormShowsWhatIsStored) {
  // Both prefixes stop right behind "value=", so a case spells out the index and the items, or the
  // custom text, that it expects.
  const std::string select = "type=select|left=120|top=43|width=70|height=20|name=lngname|value=";
  const std::string custom =
      "type=edit|left=240|top=43|width=40|height=20|name=customlngname|value=";
  // The index shown follows the length of the list in use. Two codes put <custom> at 2 and
  // <default> at 3; one code puts them at 1 and 2. With "de-DE|en-US|DE-de|fr-FR" and "de-de"
  // stored, places 0 and 2 both match without regard to case, and 2 is shown. A code not in the
  // list selects <custom> and appears lower-cased in its box. "$10" is read as a hexadecimal
  // number, hence value=16.
  const FormCase cases[] = {
      {"listed code", {{"ForceLanguage", "de-DE"}}, {{kSelectLine, BuiltInSelect("5")}}},
      {"the first listed code", {{"ForceLanguage", "en-us"}}, {{kSelectLine, BuiltInSelect("0")}}},
      {"listed code in another case",
       {{"ForceLanguage", "DE-de"}},
       {{kSelectLine, BuiltInSelect("5")}}},
      {"unlisted code goes to the custom box lower-cased",
       {{"ForceLanguage", "Pt-AO"}},
       {{kSelectLine, BuiltInSelect("33")}, {kCustomLine, custom + "pt-ao\n"}}},
      {"two codes",
       {{"AvailableLanguages", "en-US|de-DE"}},
       {{kSelectLine, select + "3|item1=en-US|item2=de-DE|item3=<custom>|item4=<default>\n"}}},
      {"two codes, one chosen",
       {{"AvailableLanguages", "en-US|de-DE"}, {"ForceLanguage", "DE-DE"}},
       {{kSelectLine, select + "1|item1=en-US|item2=de-DE|item3=<custom>|item4=<default>\n"}}},
      {"one code, custom chosen",
       {{"AvailableLanguages", "de-DE"}, {"ForceLanguage", "fr-FR"}},
       {{kSelectLine, select + "1|item1=de-DE|item2=<custom>|item3=<default>\n"},
        {kCustomLine, custom + "fr-fr\n"}}},
      {"the last equal entry wins",
       {{"AvailableLanguages", "de-DE|en-US|DE-de|fr-FR"}, {"ForceLanguage", "de-de"}},
       {{kSelectLine, select + "2|item1=de-DE|item2=en-US|item3=DE-de|item4=fr-FR|item5=<custom>|"
                               "item6=<default>\n"}}},
      {"check boxes as numbers and the description name as stored",
       {{"PromptForFiles", "1"}, {"PromptForLanguage", "$10"}, {"DescFileName", "%filename%.HTML"}},
       {{kPromptLine,
         "type=checkbox|left=5|top=10|width=250|height=17|caption=Prompt for files (if "
         "several files available for link)|name=prompt|value=1\n"},
        {kPromptLngLine,
         "type=checkbox|left=5|top=65|width=130|height=17|caption=Prompt for "
         "language|name=promptlng|value=16\n"},
        {kDescLine,
         "type=edit|left=195|top=98|width=80|height=20|name=descname|value=%filename%."
         "HTML\n"}}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's SetUp() runs once for the whole table, so each case empties the host itself;
    // otherwise forms from earlier cases would add up and the size check would fail. The plug-in
    // is not started again, so this also shows that the dialog reads its options when it opens.
    refhost::ResetHost();
    host().plg_name = "tessaly_com";
    Store(c.stored);
    OpenSettings();
    ASSERT_EQ(host().forms.size(), 1u);
    std::vector<std::string> expected = kEmptyStoreForm;
    // Replaces whole lines by number. Lines a case does not name must still equal the default
    // form, so a stored value that leaks into another control is noticed.
    for (const auto& [line, text] : c.changed_lines) expected[line] = text;
    EXPECT_THAT(FormLines(host().forms[0]), ElementsAreArray(expected));
  }
}

// A stored option set, one form reply and every option write it causes.
struct AnswerCase {
  // The name is printed through SCOPED_TRACE when a case fails; it has no part in the check.
  const char* name;
  Options stored;
  std::string reply;
  std::vector<std::string> writes;
};

TEST_F(SettingsTest, AnswerIsWrittenBackInOrder) {
  // Indexes 0 to 32 pick a built-in code, 33 is <custom>, 34 <default>, and 35 lies above both, so
  // ForceLanguage is not written. A stored list moves these limits: 3 is <default> after two codes
  // but already above it after one. A value is what follows the first "=" of its line, so
  // "customlngname=a=b" gives "a=b". The writes do not follow the reply's order: PromptForLanguage
  // comes before DescFileName, and ForceLanguage takes its text from two reply lines.
  const AnswerCase cases[] = {
      {"an entry, stored as listed",
       {},
       Reply("1", "5", "", "0", "%filename%.html"),
       {"PromptForFiles=1", "ForceLanguage=de-DE", "PromptForLanguage=0",
        "DescFileName=%filename%.html"}},
      {"the first entry",
       {},
       Reply("0", "0", "", "1", ""),
       {"PromptForFiles=0", "ForceLanguage=en-US", "PromptForLanguage=1", "DescFileName="}},
      {"a negative index gives the first entry",
       {},
       Reply("0", "-3", "", "0", ""),
       {"PromptForFiles=0", "ForceLanguage=en-US", "PromptForLanguage=0", "DescFileName="}},
      {"the last entry",
       {},
       Reply("0", "32", "", "0", ""),
       {"PromptForFiles=0", "ForceLanguage=zh-HK", "PromptForLanguage=0", "DescFileName="}},
      {"<default> stores the empty text",
       {{"ForceLanguage", "de-DE"}},
       Reply("0", "34", "ignored", "0", "d"),
       {"PromptForFiles=0", "ForceLanguage=", "PromptForLanguage=0", "DescFileName=d"}},
      {"<custom> stores the text as typed",
       {},
       Reply("0", "33", "Pt-AO", "0", ""),
       {"PromptForFiles=0", "ForceLanguage=Pt-AO", "PromptForLanguage=0", "DescFileName="}},
      {"an index above <default> leaves ForceLanguage alone",
       {{"ForceLanguage", "de-DE"}},
       Reply("1", "35", "Pt-AO", "1", "d"),
       {"PromptForFiles=1", "PromptForLanguage=1", "DescFileName=d"}},
      {"check box values other than 0 and 1 keep their first character",
       {},
       Reply("7", "5", "", "yes", ""),
       {"PromptForFiles=7", "ForceLanguage=de-DE", "PromptForLanguage=y", "DescFileName="}},
      {"an entry of a stored list, case kept",
       {{"AvailableLanguages", "en-US|De-dE"}},
       Reply("0", "1", "", "0", ""),
       {"PromptForFiles=0", "ForceLanguage=De-dE", "PromptForLanguage=0", "DescFileName="}},
      {"<custom> of a stored list",
       {{"AvailableLanguages", "en-US|de-DE"}},
       Reply("0", "2", "x", "0", ""),
       {"PromptForFiles=0", "ForceLanguage=x", "PromptForLanguage=0", "DescFileName="}},
      {"<default> of a stored list",
       {{"AvailableLanguages", "en-US|de-DE"}},
       Reply("0", "3", "x", "0", ""),
       {"PromptForFiles=0", "ForceLanguage=", "PromptForLanguage=0", "DescFileName="}},
      {"above <default> of a one-code list",
       {{"AvailableLanguages", "de-DE"}},
       Reply("0", "3", "x", "0", ""),
       {"PromptForFiles=0", "PromptForLanguage=0", "DescFileName="}},
      {"\"=\" in the custom name shifts nothing",
       {},
       Reply("1", "33", "a=b", "0", "%filename%.txt"),
       {"PromptForFiles=1", "ForceLanguage=a=b", "PromptForLanguage=0",
        "DescFileName=%filename%.txt"}},
      {"\"=\" in the description name is kept whole",
       {},
       Reply("0", "5", "", "1", "x=y=.html"),
       {"PromptForFiles=0", "ForceLanguage=de-DE", "PromptForLanguage=1",
        "DescFileName=x=y=.html"}},
      {"each line is read by its place, whatever stands before its \"=\"",
       {},
       "=1\n=5\ncustom=\nx=1\n=d\n",
       {"PromptForFiles=1", "ForceLanguage=de-DE", "PromptForLanguage=1", "DescFileName=d"}},
      {"a last line without its LF",
       {},
       "prompt=1\nlngname=5\ncustomlngname=\npromptlng=1\ndescname=d",
       {"PromptForFiles=1", "ForceLanguage=de-DE", "PromptForLanguage=1", "DescFileName=d"}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    refhost::ResetHost();
    host().plg_name = "tessaly_com";
    Store(c.stored);
    // One reply is enough because these answers are accepted at once. The checks below for one
    // form and no message box confirm that no second showing took place.
    host().form_replies = {c.reply};
    EXPECT_EQ(OpenSettings(), 0);
    EXPECT_EQ(host().forms.size(), 1u);
    EXPECT_THAT(host().message_boxes, IsEmpty());
    // The complete list is compared, so a ForceLanguage write in a case that must leave it alone
    // fails as surely as a missing one.
    EXPECT_THAT(Writes(), ElementsAreArray(c.writes));
  }
}

// PromptForFiles is written before the custom name is checked. The two rejected answers therefore
// leave PromptForFiles=1 and PromptForFiles=0 behind, and the accepted one writes PromptForFiles=0
// again, followed by the other three options. Index 33 is <custom>, the choice for which an empty
// name is refused.
TEST_F(SettingsTest, EmptyCustomNameShowsTheErrorAndTheSameFormAgain) {
  Store({{"PromptForFiles", "0"}, {"ForceLanguage", "Pt-AO"}, {"DescFileName", "old"}});
  host().form_replies = {Reply("1", "33", "", "1", "rejected"),
                         Reply("0", "33", "", "0", "rejected too"),
                         Reply("0", "33", "Pt-PT", "1", "new")};
  EXPECT_EQ(OpenSettings(), 0);

  ASSERT_EQ(host().message_boxes.size(), 2u);
  for (const refhost::MessageBoxCall& box : host().message_boxes) {
    EXPECT_EQ(box.text, "Please enter custom language name!");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.type, 0x10u);
  }
  // Each showing is the form as first built, not one built from the rejected
  // answer or from the PromptForFiles it wrote.
  ASSERT_EQ(host().forms.size(), 3u);
  EXPECT_EQ(host().forms[1], host().forms[0]);
  EXPECT_EQ(host().forms[2], host().forms[0]);
  const std::vector<std::string> lines = FormLines(host().forms[0]);
  // Guards the indexing below: with fewer lines, kCustomLine or kDescLine could point past the
  // end.
  ASSERT_EQ(lines.size(), kEmptyStoreForm.size());
  EXPECT_EQ(lines[kCustomLine],
            "type=edit|left=240|top=43|width=40|height=20|name=customlngname|value=pt-ao\n");
  // "old" is the stored name; "rejected" would mean that the first answer had reached the form.
  EXPECT_EQ(lines[kDescLine],
            "type=edit|left=195|top=98|width=80|height=20|name=descname|value=old\n");
  EXPECT_EQ(host().option_reads.size(), 5u) << "the options are read once";

  // The description names and the promptlng values of the rejected answers are missing here:
  // nothing behind the custom-name check is written until a name is accepted.
  EXPECT_THAT(Writes(),
              ElementsAre("PromptForFiles=1", "PromptForFiles=0", "PromptForFiles=0",
                          "ForceLanguage=Pt-PT", "PromptForLanguage=1", "DescFileName=new"));
}

TEST_F(SettingsTest, CancelWritesNothingMore) {
  struct CancelCase {
    const char* name;
    std::vector<std::string> replies;  // the last one empty: cancel
    std::vector<std::string> writes;
  };
  // Replies before the empty one choose <custom> without a name, so they are rejected and the form
  // comes back. The third case shows three forms and two message boxes, and keeps the two
  // PromptForFiles values written before the cancel; cancelling does not take them back.
  const CancelCase cases[] = {
      {"at the first showing", {""}, {}},
      {"at a repeated showing", {Reply("1", "33", "", "1", "d"), ""}, {"PromptForFiles=1"}},
      {"after two rejections",
       {Reply("1", "33", "", "1", "d"), Reply("0", "33", "", "1", "d"), ""},
       {"PromptForFiles=1", "PromptForFiles=0"}},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    refhost::ResetHost();
    host().plg_name = "tessaly_com";
    host().form_replies.assign(c.replies.begin(), c.replies.end());
    EXPECT_EQ(OpenSettings(), 0);
    EXPECT_EQ(host().forms.size(), c.replies.size());
    // Only the cancelling reply brings no message box. The subtraction cannot go below zero, since
    // each case has at least one reply.
    EXPECT_EQ(host().message_boxes.size(), c.replies.size() - 1);
    EXPECT_THAT(Writes(), ElementsAreArray(c.writes));
  }
}

// A valid answer is queued on purpose. Were it used, PromptForFiles=1 and ForceLanguage=de-DE
// would be among the writes, so the empty list shows that the dialog ended without taking it.
TEST_F(SettingsTest, MissingFormServiceCountsAsCancel) {
  host().withheld_services = {"SimpleOptions"};
  host().form_replies = {Reply("1", "5", "", "1", "d")};
  EXPECT_EQ(OpenSettings(), 0);
  EXPECT_THAT(host().option_writes, IsEmpty());
  EXPECT_THAT(host().message_boxes, IsEmpty());
}

// Two hundred codes push the indexes past 127, the largest value of a signed byte, both for the
// index shown and for the index answered.
TEST_F(SettingsTest, LongListHasNoWrapAround) {
  std::string list;
  std::string items;
  for (int k = 1; k <= 200; ++k) {
    const std::string code = "l" + std::to_string(k);
    // The first code has no bar before it, while the item text starts with one, because it is
    // appended straight behind the index in the select line.
    list += (k == 1 ? "" : "|") + code;
    items += "|item" + std::to_string(k) + "=" + code;
  }
  items += "|item201=<custom>|item202=<default>";
  const std::string select = "type=select|left=120|top=43|width=70|height=20|name=lngname|value=";

  struct LongCase {
    const char* stored_language;
    std::string shown_index;
    std::string reply_index;
    std::string written_language;
  };
  // Codes l1 to l200 have the indexes 0 to 199, with <custom> at 200 and <default> at 201. "L150"
  // matches l150 and shows 149; the answer 130 then picks l131. "x" is not listed and shows 200,
  // and answering 200 stores the typed text. The answer 201 stores the empty text.
  const LongCase cases[] = {
      {"L150", "149", "130", "ForceLanguage=l131"},
      {"", "201", "199", "ForceLanguage=l200"},
      {"x", "200", "200", "ForceLanguage=typed"},
      {"l200", "199", "201", "ForceLanguage="},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.stored_language);
    refhost::ResetHost();
    host().plg_name = "tessaly_com";
    Store({{"AvailableLanguages", list}, {"ForceLanguage", c.stored_language}});
    // The custom text is filled in for all four cases, but only the answer 200 may store it.
    host().form_replies = {Reply("0", c.reply_index, "typed", "0", "")};
    OpenSettings();
    ASSERT_EQ(host().forms.size(), 1u);
    const std::vector<std::string> lines = FormLines(host().forms[0]);
    ASSERT_EQ(lines.size(), kEmptyStoreForm.size());
    EXPECT_EQ(lines[kSelectLine], select + c.shown_index + items + "\n");
    EXPECT_THAT(Writes(), ElementsAre("PromptForFiles=0", c.written_language, "PromptForLanguage=0",
                                      "DescFileName="));
  }
}

}  // namespace
}  // namespace hosttest
