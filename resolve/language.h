// Settles the language of a download: the ForceLanguage option, the link's
// language segment and the languages the details page offers, optionally
// chosen by the user in the language dialog.
#ifndef TESSALY_RESOLVE_LANGUAGE_H
#define TESSALY_RESOLVE_LANGUAGE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace resolve {

// The language code for the confirmation link, or "" when none was settled.
// `page` is the details page without its ` selected="selected"` attributes;
// a non-zero low byte of `prompt` lets the user choose.
std::string SelectLanguage(const std::string& link, const std::string& page, int32_t prompt);

// The first path segment of a link: the text between the first "/" at or
// after position 10 and the next "/". Both the language selection and the
// confirmation link read the language from it.
std::string LanguageSegment(std::string_view link);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_LANGUAGE_H
