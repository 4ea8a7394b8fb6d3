// What the build makes of the command line's definition and the help's
// prose (cli/command_line.h, cli/help_text.h): the manual page and the
// completions for bash, zsh and fish, one file each, so that an option is
// added in one place.
#ifndef TESSALY_TESSALY_HOST_DOCS_GENERATORS_H
#define TESSALY_TESSALY_HOST_DOCS_GENERATORS_H

#include <string>

#include "tessaly_host/cli/command_line.h"

namespace hostcli {

// What the manual page takes besides the definitions: its date
// (YYYY-MM-DD, the release's) and the read-me (Markdown), whose section on
// the Windows build it shows.
struct ManualSources {
  std::string date;
  std::string readme;
};

// The read-me's section "The Windows build" (its level-3 heading), without
// the heading; "" when there is none.
std::string WindowsBuildSection(const std::string& readme);

// tessaly-host(1) in man(7) markup. Throws std::runtime_error when the
// read-me has no section on the Windows build.
std::string ManualPage(const CommandLineHelp& command_line, const ManualSources& sources);

// Completion scripts for bash, zsh and fish: the subcommands (after any
// options written before them), the options each takes, and a file or
// folder name for an option or an argument that takes one.
std::string BashCompletion(const CommandLineHelp& command_line);
std::string ZshCompletion(const CommandLineHelp& command_line);
std::string FishCompletion(const CommandLineHelp& command_line);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_DOCS_GENERATORS_H
