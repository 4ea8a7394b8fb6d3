// Header lines as "Name: value" strings, looked up by their name.
#ifndef TESSALY_TESSALY_HOST_NET_HEADER_LINES_H
#define TESSALY_TESSALY_HOST_NET_HEADER_LINES_H

#include <string>
#include <string_view>
#include <vector>

namespace hostcli {

// The values of the header lines named `name` (in any case), in order.
std::vector<std::string> HeaderValues(const std::vector<std::string>& lines,
                                      const std::string& name);

// Whether `text` holds a CR or an LF, which in a request's header would end
// the line early and start another header there: no fetcher sends it,
// whatever it came from.
bool BreaksHeaderLine(std::string_view text);

// Why a fetcher refused to send `what` (a header, or what goes into one),
// for it breaks the header line; never quoting it.
std::string HeaderLineBreakRefused(const std::string& what);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_NET_HEADER_LINES_H
