/*
 * Carries the options through the settings dialog and back. ShowSettingsForm reads the stored
 * options, turns them into one form descriptor, hands it to the host and stores what the reply
 * holds. The reply is read by line number, so the order of the named controls in
 * BuildFormDescriptor and the numbers in ReadFormAnswer must change together. The select's items,
 * the preselected index and the index that comes back all rest on the language list read once when
 * the dialog starts. Text positions count from 1, and 0 means not found.
 */
#include "settings/settings.h"

#include "core/host_calls.h"
#include "core/state.h"
#include "platform/platform.h"
#include "text/text.h"

namespace settings {
namespace {

int32_t NumberOf(std::string_view number_text) {
  return text::LowBits32(text::ParseNumber(number_text));
}

constexpr char kCustomItem[] = "<custom>";
constexpr char kDefaultItem[] = "<default>";
constexpr char kRule[] = "______________________________________________";

// Calls visit(k, entry) for each entry of a "|"-separated list in one pass.
template <typename Visit>
void ForEachEntry(std::string_view list, Visit visit) {
  const int32_t count = EntryCount(list);
  int64_t start = 1;
  for (int32_t k = 1; k <= count; ++k) {
    const int64_t bar = text::FindText(list, "|", start);
    // The last entry has no bar behind it, so its end is set one past the text. In "a|bc" the
    // first entry runs from 1 to 2, and the second from 3 to 5, which gives it length 2.
    const int64_t end = bar != 0 ? bar : static_cast<int64_t>(list.size()) + 1;
    visit(k, text::MidText(list, start, end - start));
    start = end + 1;
  }
}

// The select's items, "|item1=..." for each entry, then "<custom>" and
// "<default>".
std::string SelectItems(std::string_view language_list) {
  std::string items;
  ForEachEntry(language_list, [&items](int32_t k, const std::string& entry) {
    items += "|item" + text::FormatNumber(k) + "=" + entry;
  });
  const int32_t count = EntryCount(language_list);
  // Item numbers start at 1 while the select's index starts at 0. With three entries "<custom>" is
  // item4 at index 3, and "<default>" is item5 at index 4.
  items += "|item" + text::FormatNumber(int64_t{count} + 1) + "=" + kCustomItem;
  items += "|item" + text::FormatNumber(int64_t{count} + 2) + "=" + kDefaultItem;
  return items;
}

}  // namespace

StoredSettings ReadStoredSettings() {
  StoredSettings stored;
  stored.prompt_for_files =
      NumberOf(core::GetOption(kPromptForFilesKey, kPromptForFilesDialogDefault));
  // Lower-cased here because PreselectedLanguageFor lower-cases only the list's entries before
  // comparing.
  stored.force_language =
      text::LowerText(core::GetOption(kForceLanguageKey, kForceLanguageDefault));
  stored.desc_file_name = core::GetOption(kDescFileNameKey, kDescFileNameDefault);
  stored.prompt_for_language =
      NumberOf(core::GetOption(kPromptForLanguageKey, kPromptForLanguageDefault));
  stored.language_list = core::GetOption(kAvailableLanguagesKey, kBuiltInLanguages);
  return stored;
}

int32_t EntryCount(std::string_view list) {
  return text::LowBits32(text::CountText(list, "|") + 1);
}

std::string ListEntry(std::string_view list, int32_t k) {
  std::string found;
  ForEachEntry(list, [&found, k](int32_t index, const std::string& entry) {
    if (index == k) found = entry;
  });
  return found;
}

PreselectedLanguage PreselectedLanguageFor(std::string_view language_list,
                                           std::string_view force_language) {
  PreselectedLanguage selection;
  ForEachEntry(language_list, [&](int32_t k, const std::string& entry) {
    // A later match overwrites an earlier one, so the last of several equal entries wins. An empty
    // entry equals an empty forced language and is then selected instead of "<default>".
    if (text::LowerText(entry) == force_language) selection.selected_index = k - 1;
  });
  if (selection.selected_index >= 0) return selection;
  const int32_t count = EntryCount(language_list);
  if (force_language.empty()) {
    selection.selected_index = count + 1;
  } else {
    selection.selected_index = count;
    // The text is already lower-cased, so a custom name stored as "Xx-YY" shows as "xx-yy", and is
    // stored that way when the reply returns it unchanged.
    selection.custom_text.assign(force_language);
  }
  return selection;
}

std::string BuildFormDescriptor(const StoredSettings& stored) {
  const PreselectedLanguage selection =
      PreselectedLanguageFor(stored.language_list, stored.force_language);
  std::string form;
  form += "type=form|width=300|height=210|caption=Settings for tessaly_com plugin:\n";
  form +=
      "type=checkbox|left=5|top=10|width=250|height=17|caption=Prompt for files (if several "
      "files available for link)|name=prompt|value=" +
      text::FormatNumber(stored.prompt_for_files) + "\n";
  form += std::string("type=label|left=5|top=25|width=300|height=5|value=") + kRule + "\n";
  form += "type=label|left=5|top=45|width=135|height=17|value=Pre-selected language:\n";
  // SelectItems begins each item with "|", so its text follows the index directly. For the list
  // "en-US|ru-RU" and the forced language "ru-ru" this gives
  // value=1|item1=en-US|item2=ru-RU|item3=<custom>|item4=<default>.
  form += "type=select|left=120|top=43|width=70|height=20|name=lngname|value=" +
          text::FormatNumber(selection.selected_index) + SelectItems(stored.language_list) + "\n";
  form += "type=label|left=200|top=45|width=50|height=17|value=custom:\n";
  form += "type=edit|left=240|top=43|width=40|height=20|name=customlngname|value=" +
          selection.custom_text + "\n";
  form +=
      "type=checkbox|left=5|top=65|width=130|height=17|caption=Prompt for "
      "language|name=promptlng|value=" +
      text::FormatNumber(stored.prompt_for_language) + "\n";
  form += std::string("type=label|left=5|top=80|width=300|height=5|value=") + kRule + "\n";
  form +=
      "type=label|left=5|top=100|width=140|height=17|value=Save Additional Info section to html "
      "file:\n";
  form +=
      "type=edit|left=195|top=98|width=80|height=20|name=descname|value=" + stored.desc_file_name +
      "\n";
  form += "type=label|left=5|top=115|width=100|height=17|value=(you can use %filename% template)\n";
  return form;
}

std::string ReplyLineValue(std::string_view reply, int32_t k) {
  // For the reply "a=1", LF, "b=x=y" and k = 2, the loop moves start from 1 to 5. No further LF
  // follows, so end is 10 and the line is "b=x=y". Its first "=" is at 2, which leaves the value
  // "x=y".
  int64_t start = 1;
  for (int32_t line = 1; line < k; ++line) {
    const int64_t feed = text::FindText(reply, "\n", start);
    if (feed == 0) return "";
    start = feed + 1;
  }
  const int64_t feed = text::FindText(reply, "\n", start);
  const int64_t end = feed != 0 ? feed : static_cast<int64_t>(reply.size()) + 1;
  const std::string line = text::MidText(reply, start, end - start);
  const int64_t equals = text::FindText(line, "=");
  if (equals == 0) return "";
  return text::MidText(line, equals + 1, static_cast<int64_t>(line.size()));
}

FormAnswer ReadFormAnswer(std::string_view reply) {
  FormAnswer answer;
  // Cut to one character, which is stored as it came; a missing line gives an empty text.
  answer.prompt_for_files = text::MidText(ReplyLineValue(reply, 1), 1, 1);
  answer.selected_index = NumberOf(ReplyLineValue(reply, 2));
  answer.custom_name = ReplyLineValue(reply, 3);
  answer.prompt_for_language = text::MidText(ReplyLineValue(reply, 4), 1, 1);
  answer.desc_file_name = ReplyLineValue(reply, 5);
  return answer;
}

int32_t ShowSettingsForm() {
  if (core::g_plugin.host.get_proc == nullptr) return 0;
  const StoredSettings stored = ReadStoredSettings();
  const int32_t count = EntryCount(stored.language_list);
  // Built once: a rejected answer brings back the form as first shown.
  const std::string form = BuildFormDescriptor(stored);
  for (;;) {
    const std::string reply = core::SimpleOptions(form);
    if (reply.empty()) return 0;  // cancelled
    const FormAnswer answer = ReadFormAnswer(reply);
    // Stored before the language is checked, so this choice stays even when the custom name is
    // rejected and the form is then cancelled. The other options are written only once the answer
    // is accepted.
    core::SetOption(kPromptForFilesKey, answer.prompt_for_files);

    const int32_t index = answer.selected_index;
    if (index == count && answer.custom_name.empty()) {
      platform::ShowMessageBox("Please enter custom language name!", "Error",
                               platform::kMbOk | platform::kMbIconError);
      continue;
    }
    // An index beyond "<default>" names no item: the stored language stays.
    if (int64_t{index} <= int64_t{count} + 1) {
      // Stays empty for "<default>", which is how no override is stored. With two entries, indexes
      // 0 and 1 name them, 2 takes the custom name, 3 stores the empty text and 4 or more skips
      // this block.
      std::string language;
      if (index == count) {
        language = answer.custom_name;
      } else if (index < count) {
        // ListEntry counts from 1 and the select from 0, hence the added one; a negative index
        // falls back to the first entry.
        language = ListEntry(stored.language_list, index < 0 ? 1 : index + 1);
      }
      core::SetOption(kForceLanguageKey, language);
    }
    core::SetOption(kPromptForLanguageKey, answer.prompt_for_language);
    core::SetOption(kDescFileNameKey, answer.desc_file_name);
    return 0;
  }
}

}  // namespace settings
