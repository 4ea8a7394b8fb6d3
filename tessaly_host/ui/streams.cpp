/*
 * Writes to the two standard streams and remembers the first failure of standard output in
 * g_output. That failure is final: later output is dropped, and callers learn of it through
 * StandardOutputProblem.
 */
#include "tessaly_host/ui/streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/host_platform.h"

namespace hostcli {

namespace {

OutputProblem g_output;

}  // namespace

void SetUpStreams() {
#if defined(SIGPIPE)
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void WriteToStandardOutput(const std::string& text) {
  if (g_output.failed) return;
  // Cleared so that an older error is not reported for this write; EIO stands in when the failure
  // sets none.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0) return;
  const int error = errno != 0 ? errno : EIO;
  g_output.failed = true;
  g_output.reader_gone = platform::WriteFoundNoReader(error);
  g_output.reason = std::strerror(error);
  // What stays in the buffer would be tried again at exit.
  std::clearerr(stdout);
}

const OutputProblem& StandardOutputProblem() { return g_output; }

void WriteToStandardError(const std::string& text) {
  if (!g_output.failed) std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace hostcli
