// One run of tessaly-host with the plug-in: a resolve, diagnose, complete,
// options or about. A run reads and checks everything it was given (site,
// options file, link lists, cookies, answers file, plug-in module) before it
// calls the plug-in, so that a usage error writes nothing.
#ifndef TESSALY_TESSALY_HOST_RUN_RUN_H
#define TESSALY_TESSALY_HOST_RUN_RUN_H

#include "tessaly_host/cli/command_line.h"

namespace hostcli {

// The run that `in` asks for; its exit status (exit_status.h).
int Run(hostcli::Invocation in);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_RUN_H
