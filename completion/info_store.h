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
// page was read. Kept until the next request, which begins by setting it.
const std::string& LinkInfo();
void SetLinkInfo(std::string info);

// Files `direct_link`, a link handed to the host for the details page
// `details_link`, under the current LinkInfo, so that its download finds it
// when done. The links one request files share one copy of its information;
// a link filed again belongs to the later request.
void FileLink(const std::string& direct_link, const std::string& details_link);

// The host may finish a download under a key that matches no link, and
// nothing else would ever remove its entry, so the store is bounded: the
// newest requests that still have links, and at most so many links in all.
// Past either bound the oldest go first: a whole request, or single links.
inline constexpr size_t kInfoStoreRequestLimit = 256;
inline constexpr size_t kInfoStoreLinkLimit = 65536;

// The information filed with the link `key`; "" when there is none.
std::string GetInfo(const std::string& key);

// Forgets the link `key`; nothing happens when there is none. A request whose
// last link is gone is forgotten with it.
void RemoveInfo(const std::string& key);

}  // namespace completion

#endif  // TESSALY_COMPLETION_INFO_STORE_H
