// LinkInfo and InfoStore: the Additional Information of the latest request,
// and that of each direct link handed to the host, kept until its download
// finishes, so that every file gets its own page's information. The request
// sets LinkInfo and files its links here; PlgOnSuccess reads both.
#ifndef TESSALY_COMPLETION_INFO_STORE_H
#define TESSALY_COMPLETION_INFO_STORE_H

#include <cstddef>
#include <string>

namespace completion {

// LinkInfo: "Additional information: " + the details page's section + the
// link, of the most recent request; empty when that request ended before the
// page was read. Kept until the next request.
const std::string& LinkInfo();
void SetLinkInfo(std::string info);

// Keeps the current LinkInfo for `direct_link`, a link handed to the host for
// the details page `details_link`, so that its download finds it when done.
void FileLink(const std::string& direct_link, const std::string& details_link);

// At most this many entries are kept; the oldest goes first. The host may
// finish a download under a key that matches none, and nothing else would
// ever remove its entry.
inline constexpr size_t kInfoStoreLimit = 256;

// InfoText of the first entry keyed `key`; "" when there is none.
std::string GetInfo(const std::string& key);

// An empty `text` removes the first entry keyed `key`. Otherwise a new key is
// appended as (key, link, text), and an existing key whose text differs gets
// the new link and text.
void SetInfo(const std::string& key, const std::string& link, const std::string& text);

}  // namespace completion

#endif  // TESSALY_COMPLETION_INFO_STORE_H
