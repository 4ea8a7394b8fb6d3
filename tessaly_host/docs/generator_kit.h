// What the manual page and the completions read alike off the command line's
// definition (cli/command_line.h), and the joining and quoting they share.
#ifndef TESSALY_TESSALY_HOST_DOCS_GENERATOR_KIT_H
#define TESSALY_TESSALY_HOST_DOCS_GENERATOR_KIT_H

#include <string>
#include <vector>

#include "tessaly_host/cli/command_line.h"

namespace hostcli {

// The kind of each positional argument of `sub`, as a word for the scripts:
// "file" for a file name, "folder" for a folder's, "help" for a subcommand's
// name, "" for anything.
std::vector<std::string> PositionalKinds(const SubcommandHelp& sub);

// The subcommands that `help` tells of: all but itself.
std::vector<std::string> HelpedSubcommands(const CommandLineHelp& command_line);

// An option of the subcommands, with the subcommands that take it.
struct SharedOption {
  OptionHelp option;
  std::vector<std::string> subcommands;
};
// Each option once (by its names), in the order the subcommands first list
// them.
std::vector<SharedOption> OptionsOnce(const CommandLineHelp& command_line);

std::vector<std::string> SubcommandNames(const CommandLineHelp& command_line);

std::string Joined(const std::vector<std::string>& words, const std::string& separator);

// `text` in single quotes for a shell.
std::string ShellQuoted(const std::string& text);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_DOCS_GENERATOR_KIT_H
