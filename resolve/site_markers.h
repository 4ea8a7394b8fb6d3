// The fixed texts that the site's pages carry and the plug-in looks for, each
// defined once: the plug-in searches with these constants, and kSiteMarkers
// lists them as plain data, page by page in the order of a request, for the
// tools that explain a page the plug-in could not read. Nothing here but
// constants, so that such a tool can include it without the plug-in.
#ifndef TESSALY_RESOLVE_SITE_MARKERS_H
#define TESSALY_RESOLVE_SITE_MARKERS_H

#include <cstddef>
#include <iterator>

namespace resolve {

// --- The details page ---

// The site's text on a page that does not exist (on either page).
inline constexpr char kNotFoundMarker[] = "the page you requested cannot be found";
// The Additional Information section, cut out by orveladdon.dll.
inline constexpr char kInfoStartMarker[] =
    "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">";
inline constexpr char kInfoEndMarker[] = "</ul>";
// Removed, in any letter case, before the languages are listed.
inline constexpr char kSelectedAttribute[] = " selected=\"selected\"";
// A page that offers English only.
inline constexpr char kEnglishOnlyMarker[] = "<div class=\"language\">English</div>";
// The language options, as tarnwell.dll's pattern fields.
inline constexpr char kLanguageItemMarker[] = "<option value=\"";
inline constexpr char kLanguageLinkMarker[] = "<option value=\"%dlnk%\"";

// --- The confirmation page ---

// Counted: one file, several, or none.
inline constexpr char kFileEntryMarker[] = "file-name-view1";
// The single file's address, cut out by orveladdon.dll.
inline constexpr char kFileAddressStart[] = ":{url:\"";
inline constexpr char kFileAddressEnd[] = "\"";
// The file entries, as tarnwell.dll's pattern fields.
inline constexpr char kFileItemMarker[] = "<td class=\"file-name\"";
inline constexpr char kFileLinkMarker[] = "file-link\"><a href=\"%dlnk%\"";
inline constexpr char kFileSizeMarker[] = "<td class=\"file-size\">%fsize%</td>";

// The places in tarnwell.dll's pattern fields where the item's link and its
// size stand.
inline constexpr char kLinkPlaceHolder[] = "%dlnk%";
inline constexpr char kSizePlaceHolder[] = "%fsize%";
// True when `part` stands in `text`; for the checks below, which must hold
// at compile time in every build.
constexpr bool HoldsPart(const char* text, const char* part) {
  for (; *text != '\0'; ++text) {
    size_t i = 0;
    while (part[i] != '\0' && text[i] == part[i]) ++i;
    if (part[i] == '\0') return true;
  }
  return false;
}
static_assert(HoldsPart(kLanguageLinkMarker, kLinkPlaceHolder));
static_assert(HoldsPart(kFileLinkMarker, kLinkPlaceHolder));
static_assert(HoldsPart(kFileSizeMarker, kSizePlaceHolder));

// --- The markers as data ---

enum class MarkerPage : unsigned char { kDetails, kConfirmation };

// Who looks for a marker, and how.
enum class MarkerSearch : unsigned char {
  kExact,       // the plug-in: found or counted, letter case counts
  kIgnoreCase,  // the plug-in: removed wherever it stands, in any letter case
  kCutStart,    // orveladdon.dll's ExtractString: the start of the text cut out
  kCutEnd,      // its end, looked for behind the kCutStart entry just before it
  kListItem,    // tarnwell.dll's ProcessFolders: where each item begins
  kListField,   // a field of its pattern, with a place-holder for the item's link or size
};

// Each entry of kSiteMarkers by its place there. A tool names a marker by
// its id, never by its name, so that a marker renamed or removed fails to
// compile wherever it is named.
enum class MarkerId : unsigned char {
  // The details page.
  kDetailsNotFound,
  kInfoStart,
  kInfoEnd,
  kSelected,
  kEnglishOnly,
  kLanguageItem,
  kLanguageLink,
  // The confirmation page.
  kConfirmationNotFound,
  kFileEntry,
  kAddressStart,
  kAddressEnd,
  kFileItem,
  kFileLink,
  kFileSize,  // the last
};

struct SiteMarker {
  MarkerId id;
  const char* name;  // short, unique on its page
  MarkerPage page;
  const char* text;
  MarkerSearch search;
  bool counted;        // how often it occurs matters, not only where it first stands
  const char* serves;  // what the plug-in does with it
};

inline constexpr SiteMarker kSiteMarkers[] = {
    {MarkerId::kDetailsNotFound, "not-found", MarkerPage::kDetails, kNotFoundMarker,
     MarkerSearch::kExact, false,
     "a page that carries it does not exist: the link answers %notfound%"},
    {MarkerId::kInfoStart, "info-start", MarkerPage::kDetails, kInfoStartMarker,
     MarkerSearch::kCutStart, false,
     "the start of the Additional Information kept with the download"},
    {MarkerId::kInfoEnd, "info-end", MarkerPage::kDetails, kInfoEndMarker, MarkerSearch::kCutEnd,
     false, "the end of the Additional Information"},
    {MarkerId::kSelected, "selected", MarkerPage::kDetails, kSelectedAttribute,
     MarkerSearch::kIgnoreCase, false, "removed before the languages are listed"},
    {MarkerId::kEnglishOnly, "english-only", MarkerPage::kDetails, kEnglishOnlyMarker,
     MarkerSearch::kExact, false, "a page that offers English only: no language list, en-us"},
    {MarkerId::kLanguageItem, "language-item", MarkerPage::kDetails, kLanguageItemMarker,
     MarkerSearch::kListItem, true, "where each language option begins"},
    {MarkerId::kLanguageLink, "language-link", MarkerPage::kDetails, kLanguageLinkMarker,
     MarkerSearch::kListField, true, "each language option's code"},
    {MarkerId::kConfirmationNotFound, "not-found", MarkerPage::kConfirmation, kNotFoundMarker,
     MarkerSearch::kExact, false,
     "the language's download is missing: once more in en-US, then %notfound%"},
    {MarkerId::kFileEntry, "file-entry", MarkerPage::kConfirmation, kFileEntryMarker,
     MarkerSearch::kExact, true, "counted: one file, several files, or none"},
    {MarkerId::kAddressStart, "address-start", MarkerPage::kConfirmation, kFileAddressStart,
     MarkerSearch::kCutStart, false, "the start of the single file's address"},
    {MarkerId::kAddressEnd, "address-end", MarkerPage::kConfirmation, kFileAddressEnd,
     MarkerSearch::kCutEnd, false, "the end of the single file's address"},
    {MarkerId::kFileItem, "file-item", MarkerPage::kConfirmation, kFileItemMarker,
     MarkerSearch::kListItem, true, "where each of several files begins"},
    {MarkerId::kFileLink, "file-link", MarkerPage::kConfirmation, kFileLinkMarker,
     MarkerSearch::kListField, true, "each of several files' address"},
    {MarkerId::kFileSize, "file-size", MarkerPage::kConfirmation, kFileSizeMarker,
     MarkerSearch::kListField, true, "each of several files' size"},
};

// The table has an entry for every id, each at the place its id names.
constexpr bool EveryIdInItsPlace() {
  for (size_t i = 0; i < std::size(kSiteMarkers); ++i) {
    if (static_cast<size_t>(kSiteMarkers[i].id) != i) return false;
  }
  return std::size(kSiteMarkers) == static_cast<size_t>(MarkerId::kFileSize) + 1;
}
static_assert(EveryIdInItsPlace(), "kSiteMarkers lists the markers in the order of MarkerId");

constexpr const SiteMarker& MarkerOf(MarkerId id) { return kSiteMarkers[static_cast<size_t>(id)]; }

}  // namespace resolve

#endif  // TESSALY_RESOLVE_SITE_MARKERS_H
