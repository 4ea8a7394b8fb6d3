// InfoStore: the Additional Information of each direct link handed to the
// host, kept until its download finishes, so that every file gets its own
// page's information.
#ifndef TESSALY_COMPLETION_INFO_STORE_H
#define TESSALY_COMPLETION_INFO_STORE_H

#include <cstddef>
#include <string>

namespace completion {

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
