/*
 * Recognises the site's details links and rewrites them by plain text search and replacement,
 * without parsing the address. Positions count from 1 and a search that finds nothing gives 0.
 */
#include "resolve/site_links.h"

#include "core/site.h"
#include "text/text.h"

namespace resolve {
namespace {

constexpr char kDetailsPattern[] = "/download/details.aspx?id=";
constexpr char kFamilyDetailsPattern[] = "/downloads/details.aspx?familyid=";
constexpr char kDetailsPath[] = "/details.aspx?";
constexpr char kConfirmationPath[] = "/confirmation.aspx?";
constexpr int64_t kLanguageSegmentSearchStart = 10;

}  // namespace

bool IsDetailsLink(std::string_view link) {
  const std::string lower = text::LowerText(link);
  return text::FindText(lower, kDetailsPattern) != 0 ||
         text::FindText(lower, kFamilyDetailsPattern) != 0;
}

std::string ConfirmationLinkFor(std::string_view location) {
  // The slashes on both sides let only a whole host name match, so a longer host ending in the
  // same text stays unchanged.
  const std::string site = std::string("//") + core::kSiteHost + "/";
  const std::string www_site = std::string("//") + core::kSiteWwwHost + "/";
  const std::string on_www = text::ReplaceText(location, site, www_site, text::CaseMode::kExact);
  return text::ReplaceText(on_www, kDetailsPath, kConfirmationPath, text::CaseMode::kExact);
}

std::string LanguageSegment(std::string_view link) {
  const int64_t first = text::FindText(link, "/", kLanguageSegmentSearchStart);
  const int64_t second = text::FindText(link, "/", first + 1);
  return text::MidText(link, first + 1, second - first - 1);
}

std::string WithLanguage(std::string_view link, std::string_view language) {
  const std::string segment = "/" + LanguageSegment(link) + "/";
  return text::ReplaceText(link, segment, "/" + std::string(language) + "/",
                           text::CaseMode::kExact);
}

}  // namespace resolve
