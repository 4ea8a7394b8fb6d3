#include "resolve/language.h"

#include <vector>

#include "addons/addons.h"
#include "core/host_calls.h"
#include "settings/options.h"
#include "text/text.h"

namespace resolve {
namespace {

constexpr char kFallbackLanguage[] = "en-us";
constexpr char kEnglishOnlyMarker[] = "<div class=\"language\">English</div>";
// "The preferred language is not among those offered, using EN-US.", in code
// page 1251 as the host's log expects it.
constexpr char kWantedNotOfferedLine[] =
    "\xCF\xF0\xE5\xE4\xEF\xEE\xF7\xE8\xF2\xE0\xE5\xEC\xFB\xE9 \xFF\xE7\xFB\xEA \xED\xE5 "
    "\xED\xE0\xE9\xE4\xE5\xED \xE2 \xF1\xEF\xE8\xF1\xEA\xE5 \xE4\xEE\xF1\xF2\xF3\xEF\xED\xFB\xF5, "
    "\xE8\xF1\xEF\xEE\xEB\xFC\xE7\xF3\xE5\xEC EN-US.";

// What one SelectLanguage call and its listing callback share; reset at the
// start of each call.
struct LanguageState {
  std::string link_language;
  std::string wanted_language;       // always lower-case
  std::vector<std::string> offered;  // the page's codes as given, in order received
  int selected_index = -1;           // of the last offered code that matched wanted_language
  bool wanted_found = false;
};

LanguageState state;

int32_t PLG_CALL OnLanguageItem(const char* item, int32_t /*unused2*/, const char* /*unused3*/,
                                char* /*buffer*/, int32_t /*size*/) {
  state.offered.emplace_back(text::TextOf(item));
  if (text::LowerText(state.offered.back()) == state.wanted_language) {
    state.wanted_found = true;
    state.selected_index = static_cast<int>(state.offered.size()) - 1;
  }
  return 0;
}

// One pass of the list library over the page's language options.
void ListOfferedLanguages(const std::string& page) {
  const char empty[] = "";
  ListPattern pattern{};
  pattern.ItemMarker = "<option value=\"";
  pattern.ItemMarker2 = empty;
  pattern.LinkMarker = "<option value=\"%dlnk%\"";
  pattern.LinkMarker2 = empty;
  pattern.SizeMarker = empty;
  // SizeMarker2, CallerName and PageLink stay null: the library reads them as empty.
  addons::ProcessFolders(empty, page, pattern, 0, 0, OnLanguageItem, nullptr, nullptr, nullptr,
                         nullptr);
}

// The select's items: "|item" + number from 1 + "=" + code, for each code.
std::string LanguageItems() {
  std::string items;
  for (size_t i = 0; i < state.offered.size(); ++i) {
    items += "|item" + text::FormatNumber(static_cast<int64_t>(i) + 1) + "=" + state.offered[i];
  }
  return items;
}

std::string LanguageDialog() {
  return "type=form|width=250|height=100|caption=Language select dialog\n"
         "type=label|left=15|top=15|width=100|height=17|value=Select language:\n"
         "type=select|left=110|top=13|width=100|height=20|name=lngname|value=" +
         text::FormatNumber(state.selected_index) + LanguageItems() + "\n";
}

// The index the user chose: the number between the reply's first "=" and the
// line end after it.
int64_t ChosenIndex(const std::string& reply) {
  const int64_t equals = text::FindText(reply, "=");
  int64_t line_end = text::FindText(reply, "\n", equals + 1);
  if (line_end == 0) line_end = static_cast<int64_t>(reply.size()) + 1;
  return text::ParseNumber(text::MidText(reply, equals + 1, line_end - equals - 1));
}

// Lets the user pick one of the offered codes; "" on cancel or for an index
// that names no item.
std::string AskUser() {
  const std::string reply = core::SimpleOptions(LanguageDialog());
  if (reply.empty()) return std::string();
  const int64_t index = ChosenIndex(reply);
  if (index < 0 || index >= static_cast<int64_t>(state.offered.size())) return std::string();
  return state.offered[static_cast<size_t>(index)];
}

}  // namespace

std::string LanguageSegment(std::string_view link) {
  const int64_t first = text::FindText(link, "/", 10);
  const int64_t second = text::FindText(link, "/", first + 1);
  return text::MidText(link, first + 1, second - first - 1);
}

std::string SelectLanguage(const std::string& link, const std::string& page, int32_t prompt) {
  state = LanguageState{};
  const bool user_chooses = (static_cast<uint32_t>(prompt) & 0xFFu) != 0;

  state.wanted_language = text::LowerText(
      core::GetOption(settings::kForceLanguageKey, settings::kForceLanguageDefault));
  state.link_language = text::LowerText(LanguageSegment(link));
  if (state.wanted_language.empty()) state.wanted_language = state.link_language;
  core::LogDebug("Orig lng: #" + state.link_language + "#, wanted: #" + state.wanted_language +
                 "#");

  if (text::FindText(page, kEnglishOnlyMarker) != 0) {
    core::LogDebug("No additional languages found for this link.");
    return kFallbackLanguage;  // never a dialog for a single language
  }

  if (!addons::OpenListLibrary(addons::ListLibrarySource::kSafeSearch)) return std::string();
  ListOfferedLanguages(page);
  if (state.offered.empty()) return std::string();

  if (!state.wanted_found) {
    core::LogDebug(kWantedNotOfferedLine);
    state.wanted_language = kFallbackLanguage;
    if (user_chooses) {
      // A second pass, once, so that the dialog can pre-select the fallback.
      state.offered.clear();
      ListOfferedLanguages(page);
      if (state.offered.empty()) return std::string();
    }
  }

  if (!user_chooses) return state.wanted_language;
  return AskUser();
}

}  // namespace resolve
