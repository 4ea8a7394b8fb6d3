/*
 * Writes by byte count, so embedded NULs pass, and flushes stdout before stderr to keep their
 * order.
 */
#include "tessaly_host/streams.h"

#include <cstdio>

namespace hostcli {

void WriteToStandardOutput(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void WriteToStandardError(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace hostcli
