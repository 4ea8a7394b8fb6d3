// The site's link rules: which links are details pages, how a details page's
// location becomes its confirmation page's link, and where a link carries its
// language. The direct-link pattern is in core/site.h, which completion/ reads
// as well.
#ifndef TESSALY_RESOLVE_SITE_LINKS_H
#define TESSALY_RESOLVE_SITE_LINKS_H

#include <string>
#include <string_view>

namespace resolve {

// The language settled when the wanted one is not among the page's, and the
// language of a page that offers English only; compared lower-cased.
inline constexpr char kLanguageIfNotOffered[] = "en-us";
// The language written into the confirmation link once when the confirmation
// page for the settled language is missing.
inline constexpr char kLanguageIfConfirmationMissing[] = "en-US";

// True when the link, lower-cased, holds one of the details-page patterns.
bool IsDetailsLink(std::string_view link);

// The confirmation page's link from the details page's final location: on the
// www host, with the details page's path turned into the confirmation's, both
// in exact case.
std::string ConfirmationLinkFor(std::string_view location);

// The link's language segment: the text between the first "/" at or after
// position 10 and the next "/". In the site's links position 10 lies past the
// scheme's "//", so this is the first path segment.
std::string LanguageSegment(std::string_view link);

// Writes `language` into the link's language segment: every occurrence of
// "/" + segment + "/" in the link, in exact case, the query included.
std::string WithLanguage(std::string_view link, std::string_view language);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_SITE_LINKS_H
