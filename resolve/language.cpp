#include "resolve/language.h"

#include "addons/addons.h"
#include "core/host_calls.h"
#include "resolve/site_links.h"
#include "resolve/site_markers.h"
#include "settings/options.h"
#include "text/text.h"

namespace resolve {
namespace {

// "The preferred language is not among those offered, using EN-US.", in code
// page 1251 as the host's log expects it.
constexpr char kWantedNotOfferedLine[] =
    "\xCF\xF0\xE5\xE4\xEF\xEE\xF7\xE8\xF2\xE0\xE5\xEC\xFB\xE9 \xFF\xE7\xFB\xEA \xED\xE5 "
    "\xED\xE0\xE9\xE4\xE5\xED \xE2 \xF1\xEF\xE8\xF1\xEA\xE5 \xE4\xEE\xF1\xF2\xF3\xEF\xED\xFB\xF5, "
    "\xE8\xF1\xEF\xEE\xEB\xFC\xE7\xF3\xE5\xEC EN-US.";

// The list library's callback for each language the page offers, into the
// current request's listing.
int32_t PLG_CALL OnLanguageItem(const char* item, int32_t /*unused2*/, const char* /*unused3*/,
                                char* /*buffer*/, int32_t /*size*/) {
  Request* request = CurrentRequest();
  if (request == nullptr) return 0;
  LanguageListing& listing = request->languages;
  listing.offered.emplace_back(text::TextOf(item));
  if (text::LowerText(listing.offered.back()) == listing.wanted_language) {
    listing.wanted_found = true;
    listing.selected_index = static_cast<int>(listing.offered.size()) - 1;
  }
  return 0;
}

// One pass of the list library over the page's language options.
void ListOfferedLanguages(const char* page) {
  const char empty[] = "";
  ListPattern pattern{};
  pattern.ItemMarker = kLanguageItemMarker;
  pattern.ItemMarker2 = empty;
  pattern.LinkMarker = kLanguageLinkMarker;
  pattern.LinkMarker2 = empty;
  pattern.SizeMarker = empty;
  // SizeMarker2, CallerName and PageLink stay null: the library reads them as empty.
  addons::ProcessFolders(empty, page, pattern, 0, 0, OnLanguageItem, nullptr, nullptr, nullptr,
                         nullptr);
}

// The select's items: "|item" + number from 1 + "=" + code, for each code.
std::string LanguageItems(const LanguageListing& listing) {
  std::string items;
  for (size_t i = 0; i < listing.offered.size(); ++i) {
    items += "|item" + text::FormatNumber(static_cast<int64_t>(i) + 1) + "=" + listing.offered[i];
  }
  return items;
}

std::string LanguageDialog(const LanguageListing& listing) {
  return "type=form|width=250|height=100|caption=Language select dialog\n"
         "type=label|left=15|top=15|width=100|height=17|value=Select language:\n"
         "type=select|left=110|top=13|width=100|height=20|name=lngname|value=" +
         text::FormatNumber(listing.selected_index) + LanguageItems(listing) + "\n";
}

// The index the user chose: the number between the reply's first "=" and the
// line end after it.
int64_t ChosenIndex(const std::string& reply) {
  const int64_t equals = text::FindText(reply, "=");
  int64_t line_end = text::FindText(reply, "\n", equals + 1);
  if (line_end == 0) line_end = static_cast<int64_t>(reply.size()) + 1;
  return text::ParseNumber(text::MidText(reply, equals + 1, line_end - equals - 1));
}

// The offered code the user picks in the dialog; "" on cancel or for an index
// that names no item.
std::string LanguageChosenByUser(const LanguageListing& listing) {
  const std::string reply = core::SimpleOptions(LanguageDialog(listing));
  if (reply.empty()) return std::string();
  const int64_t index = ChosenIndex(reply);
  if (index < 0 || index >= static_cast<int64_t>(listing.offered.size())) return std::string();
  return listing.offered[static_cast<size_t>(index)];
}

// The language code for the confirmation link, or "" when none was settled;
// a non-zero low byte of `prompt` lets the user choose.
std::string LanguageOfDownload(const std::string& link, const char* clean_page, bool english_only,
                               int32_t prompt, LanguageListing* listing) {
  *listing = LanguageListing{};
  const bool user_chooses = (static_cast<uint32_t>(prompt) & 0xFFu) != 0;

  listing->wanted_language = text::LowerText(
      core::GetOption(settings::kForceLanguageKey, settings::kForceLanguageDefault));
  const std::string link_language = text::LowerText(LanguageSegment(link));
  if (listing->wanted_language.empty()) listing->wanted_language = link_language;
  core::LogDebug("Orig lng: #" + link_language + "#, wanted: #" + listing->wanted_language + "#");

  if (english_only) {
    core::LogDebug("No additional languages found for this link.");
    return kLanguageIfNotOffered;  // never a dialog for a single language
  }

  if (!addons::OpenListLibrary(addons::ListLibrarySource::kBareName)) return std::string();
  ListOfferedLanguages(clean_page);
  if (listing->offered.empty()) return std::string();

  if (!listing->wanted_found) {
    core::LogDebug(kWantedNotOfferedLine);
    listing->wanted_language = kLanguageIfNotOffered;
    if (user_chooses) {
      // A second pass, once, so that the dialog can pre-select the fallback.
      listing->offered.clear();
      ListOfferedLanguages(clean_page);
      if (listing->offered.empty()) return std::string();
    }
  }

  if (!user_chooses) return listing->wanted_language;
  return LanguageChosenByUser(*listing);
}

}  // namespace

Ending SettleLanguage(const std::string& link, const char* clean_page, bool english_only,
                      LanguageListing* listing, std::string* language) {
  const int32_t prompt = text::LowBits32(text::ParseNumber(
      core::GetOption(settings::kPromptForLanguageKey, settings::kPromptForLanguageDefault)));
  *language = LanguageOfDownload(link, clean_page, english_only, prompt, listing);
  if (language->empty()) return {EndingKind::kNoLanguage, 0};
  return {};
}

}  // namespace resolve
