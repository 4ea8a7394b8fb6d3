// PlgGetDirectLink: the road of one request, from the link the host hands
// over to the direct link of its file or the listing of its files.
#ifndef TESSALY_RESOLVE_DISPATCH_H
#define TESSALY_RESOLVE_DISPATCH_H

#include <cstdint>
#include <string_view>

namespace resolve {

// Resolves one link. Its results reach the host as result lines; the return
// value is the host's, as each ending says (resolve/request.h).
int32_t GetDirectLink(std::string_view link);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_DISPATCH_H
