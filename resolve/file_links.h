// The second half of a request: from the confirmation link to the direct link
// of its file, or to the list of its files that the list library reports.
#ifndef TESSALY_RESOLVE_FILE_LINKS_H
#define TESSALY_RESOLVE_FILE_LINKS_H

#include <string>

#include "resolve/request.h"

namespace resolve {

// Writes `language` into *confirmation_link and fetches that page into *page,
// which first lets go of the page it held; when the page is missing, once
// more with the en-US language in the link. Ends the request when the host
// delivered no page (kNoConfirmationPage) or neither version exists
// (kConfirmationPageNotFound, with "%notfound%").
Ending FetchConfirmationPage(const std::string& language, std::string* confirmation_link,
                             std::string* page);

// Hands the host the single file's link from the `confirmation_page`, or has
// the list library report its files, each filed for the details `link`.
// Always ends the request, with the return value 0.
Ending HandOverFiles(const std::string& link, const std::string& confirmation_page);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_FILE_LINKS_H
