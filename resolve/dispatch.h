// PlgGetDirectLink: from the link the host hands over to the details page,
// its Additional Information, the confirmation link and the language.
#ifndef TESSALY_RESOLVE_DISPATCH_H
#define TESSALY_RESOLVE_DISPATCH_H

#include <cstdint>
#include <string>
#include <string_view>

namespace resolve {

// "Additional information: " + the details page's section + the link, of the
// most recent request; empty when that request ended before the page was
// read. Kept until the next request, for the file beside a finished download.
extern std::string g_link_info;

// Resolves one link. Its results reach the host as result lines; the return
// value is the host's, as each ending says.
int32_t GetDirectLink(std::string_view link);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_DISPATCH_H
