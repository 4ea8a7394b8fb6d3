#include "tessaly_host/net/header_lines.h"

#include "text/text.h"

namespace hostcli {

namespace {

bool SameWord(const std::string& a, const std::string& b) {
  return text::LowerAscii(a) == text::LowerAscii(b);
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

}  // namespace

std::vector<std::string> HeaderValues(const std::vector<std::string>& lines,
                                      const std::string& name) {
  std::vector<std::string> values;
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && SameWord(Trimmed(line.substr(0, colon)), name)) {
      values.push_back(Trimmed(line.substr(colon + 1)));
    }
  }
  return values;
}

}  // namespace hostcli
