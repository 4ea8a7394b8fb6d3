// The second half of a request: from the confirmation link to the direct link
// of its file, or to the list of its files that the list library reports.
#ifndef TESSALY_RESOLVE_FILE_LINKS_H
#define TESSALY_RESOLVE_FILE_LINKS_H

#include <cstdint>
#include <string>

#include "resolve/request.h"

namespace resolve {

// Writes `language` into *confirmation_link and fetches that page into *page,
// in place of the page it held, looking for the missing page's text as the
// page is read; when the page is missing, once more with the en-US language
// in the link. *file_count gets the number of the page's file entries. Ends
// the request when the host delivered no page (kNoConfirmationPage) or
// neither version exists (kConfirmationPageNotFound, with "%notfound%").
Ending FetchConfirmationPage(const std::string& language, std::string* confirmation_link,
                             core::PageBuffer* page, int64_t* file_count);

// Hands the host the single file's link from the `confirmation_page`, which
// holds `file_count` file entries, or has the list library report its files,
// each filed for the details `link`. Always ends the request, with the return
// value 0.
Ending HandOverFiles(const std::string& link, const char* confirmation_page, int64_t file_count);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_FILE_LINKS_H
