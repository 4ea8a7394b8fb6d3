// The second half of a request: from the confirmation page to the direct link
// of its file, or to the list of its files that the list library reports.
#ifndef TESSALY_RESOLVE_FILE_LINKS_H
#define TESSALY_RESOLVE_FILE_LINKS_H

#include <cstdint>
#include <string>

#include "core/boundary.h"

namespace resolve {

// Fetches the confirmation page in `language` (falling back to "en-US" once),
// hands the host the single file's link or has the list library report the
// files, and releases both add-on libraries. Runs with orveladdon.dll loaded.
void ExtractFileLinks(const std::string& link, const std::string& confirmation_link,
                      const std::string& language);

// The list library's callback for each file link: writes the link
// percent-encoded into `buffer`, cut to size - 1 bytes, and returns the
// number of bytes written without the NUL. A null buffer or a size below 1
// gets nothing and returns 0.
int32_t PLG_CALL EncodeFileLink(const char* item_link, int32_t unused2, const char* unused3,
                                char* buffer, int32_t size);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_FILE_LINKS_H
