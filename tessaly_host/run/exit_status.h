// How tessaly-host ends: its exit statuses, and the line on standard error
// that says why a run failed or what it could not do.
#ifndef TESSALY_TESSALY_HOST_RUN_EXIT_STATUS_H
#define TESSALY_TESSALY_HOST_RUN_EXIT_STATUS_H

#include <string>

namespace hostcli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;
inline constexpr int kMayPass = 3;  // only fetches that may pass later failed
// check: the pages changed, and every link resolves as it did against the
// recording.
inline constexpr int kChanged = 4;

// Writes `message` to standard error as one line, behind the program's name.
void Complain(const std::string& message);

// `message` says where to read more.
int UsageError(const std::string& message);

// A file named on the command line that cannot be read or is not what it
// should be: found before anything is loaded or written, yet not a usage
// error, for the command line itself was well formed.
int FileError(const std::string& message);

// False when standard output failed, said once: why, unless it is a pipe
// whose reader has gone (| head), which ends the run quietly.
bool StandardOutputWritten();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_EXIT_STATUS_H
