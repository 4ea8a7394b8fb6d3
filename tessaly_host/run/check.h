// tessaly-host check: each link run twice, once against the recording
// (--against) and once against the pages given (the bundled site, --site or
// --http), each side in a plug-in of its own, with the same options and
// answers; then what changed between the two, link by link
// (report/check_compare.h), and an exit status that says how much.
#ifndef TESSALY_TESSALY_HOST_RUN_CHECK_H
#define TESSALY_TESSALY_HOST_RUN_CHECK_H

#include "tessaly_host/cli/command_line.h"

namespace hostcli {

// The check that `in` asks for; its exit status (exit_status.h): kDone when
// nothing changed, kChanged when every link resolves as before, kFailed
// when one that resolved no longer does, kMayPass when that is for a fetch
// that may pass later, kUsageError when the recording or another file given
// does not read.
int RunCheck(hostcli::Invocation in);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_CHECK_H
