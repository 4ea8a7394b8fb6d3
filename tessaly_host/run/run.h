// One run of tessaly-host with the plug-in: a resolve, diagnose, check,
// complete, options or about. A run reads and checks everything it was given
// (site, options file, link lists, cookies, answers file, plug-in module)
// before it calls the plug-in, so that a usage error writes nothing.
#ifndef TESSALY_TESSALY_HOST_RUN_RUN_H
#define TESSALY_TESSALY_HOST_RUN_RUN_H

#include <sstream>
#include <string>
#include <vector>

#include "reference_host/plugin_module.h"
#include "tessaly_host/cli/command_line.h"
#include "tessaly_host/run/places.h"
#include "tessaly_host/store/cookie_file.h"

namespace hostcli {

// The run that `in` asks for; its exit status (exit_status.h).
int Run(hostcli::Invocation in);

// ---- The phases of a run, which check goes through once for each side ----

// What the run was given, read and checked before the plug-in is loaded.
struct Given {
  std::string plugin_path;
  std::string options_path;  // "" when there is none
  std::vector<hostcli::Cookie> cookies;
  std::istringstream answers_file;
};

// The plug-in module to load; sets the names the host gives the plug-in.
std::string NameThePlugin(const hostcli::Invocation& in);

// Reads and checks everything given: the site, the options file, the link
// lists (their links join `in`'s), the cookies, the answers file. False,
// with `error` set, at the first that is not as it should be. `reading`
// names the one being read, for a failure that cuts it short.
bool ReadEverythingGiven(hostcli::Invocation* in, Given* given, std::string* reading,
                         std::string* error);

// Starts the page source and makes the work folder. False, with `error`
// set, when either fails.
bool PreparePagesAndWorkFolder(const hostcli::Invocation& in, const Given& given, RunPlaces* places,
                               std::string* error);

// Plugs the terminal and the host functions into the reference host.
void PlugInTheHost(const hostcli::Invocation& in, Given* given);

// Registers the plug-in (PlgInit), its registration lines shown as such.
void RegisterThePlugin(const refhost::PluginModule& module, int debug, const RunPlaces& places);

// Says what failed inside the plug-in's calls: a host function, the page
// source. True when something did.
bool SayWhatFailedInsideThePlugin();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_RUN_H
