// The links of a run, one by one: each resolved by the plug-in, its report
// (or with diagnose its diagnosis) as it ends, its dumps moved into a folder
// of its own, its ending counted.
#ifndef TESSALY_TESSALY_HOST_RUN_LINKS_H
#define TESSALY_TESSALY_HOST_RUN_LINKS_H

#include <cstddef>
#include <string>

#include "reference_host/reference_host.h"
#include "tessaly_host/cli/command_line.h"
#include "tessaly_host/report/link_report.h"
#include "tessaly_host/run/places.h"

namespace hostcli {

// How the links of a run ended.
struct LinkEndings {
  bool dead = false;      // some link gave no file, and no fetch that may pass explains it
  bool may_pass = false;  // some link gave none only because a fetch may pass later
};

// The name of a link's dump folder: its position, and the id it names.
std::string DumpFolderName(size_t position, const std::string& link);

// Resolves `link`, the run's `position`-th, and tells what the host saw
// while the plug-in worked on it; writes nothing.
hostcli::LinkReport ResolveLink(const refhost::PluginModule& module, size_t position,
                                const std::string& link);

// Resolves each link; reports each as it ends. Stops when standard output
// can take no more.
LinkEndings ResolveLinks(const hostcli::Invocation& in, const refhost::PluginModule& module,
                         const RunPlaces& places);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_LINKS_H
