// Header lines as "Name: value" strings, looked up by their name.
#ifndef TESSALY_TESSALY_HOST_NET_HEADER_LINES_H
#define TESSALY_TESSALY_HOST_NET_HEADER_LINES_H

#include <string>
#include <vector>

namespace hostcli {

// The values of the header lines named `name` (in any case), in order.
std::vector<std::string> HeaderValues(const std::vector<std::string>& lines,
                                      const std::string& name);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_NET_HEADER_LINES_H
