/*
 * Finds header values in raw lines, and detects text that would break out of its line, which the
 * fetcher checks before sending.
 */
#include "tessaly_host/net/header_lines.h"

#include "tessaly_host/kit/strings.h"

namespace hostcli {

std::vector<std::string> HeaderValues(const std::vector<std::string>& lines,
                                      const std::string& name) {
  std::vector<std::string> values;
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos &&
        SameIgnoringAsciiCase(TrimBlanks(std::string_view(line).substr(0, colon)), name)) {
      values.emplace_back(TrimBlanks(std::string_view(line).substr(colon + 1)));
    }
  }
  return values;
}

bool BreaksHeaderLine(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string HeaderLineBreakRefused(const std::string& what) {
  return what + " holds a line break (CR or LF), which no header may hold: not sent";
}

}  // namespace hostcli
