// Settles the language of a download: the ForceLanguage option, the link's
// language segment and the languages the details page offers, optionally
// chosen by the user in the language dialog.
#ifndef TESSALY_RESOLVE_LANGUAGE_H
#define TESSALY_RESOLVE_LANGUAGE_H

#include <string>

#include "resolve/request.h"

namespace resolve {

// Reads the PromptForLanguage option and settles *language for the
// confirmation link from the details `link` and its `clean_page` (the page
// without its ` selected="selected"` attributes), which carries the
// English-only marker when `english_only`. `listing` is the current
// request's, which the list library's callback fills. Ends the request
// (kNoLanguage) when no language was settled.
Ending SettleLanguage(const std::string& link, const char* clean_page, bool english_only,
                      LanguageListing* listing, std::string* language);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_LANGUAGE_H
