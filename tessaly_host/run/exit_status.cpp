/*
 * Puts messages on standard error and pairs them with exit statuses, so a caller can report and
 * return in one statement.
 */
#include "tessaly_host/run/exit_status.h"

#include "tessaly_host/ui/streams.h"

namespace hostcli {

void Complain(const std::string& message) {
  hostcli::WriteToStandardError("tessaly-host: " + message + "\n");
}

int UsageError(const std::string& message) {
  Complain(message);
  return kUsageError;
}

int FileError(const std::string& message) {
  Complain(message);
  return kFailed;
}

bool StandardOutputWritten() {
  const hostcli::OutputProblem& problem = hostcli::StandardOutputProblem();
  // A departed reader still makes the result false, just without a message.
  if (problem.failed && !problem.reader_gone) {
    Complain("cannot write standard output: " + problem.reason);
  }
  return !problem.failed;
}

}  // namespace hostcli
