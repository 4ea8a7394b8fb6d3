#include "tessaly_host/docs/generators.h"

#include <algorithm>
#include <vector>

#include "tessaly_host/docs/generator_kit.h"

namespace hostcli {

namespace {

// Before any subcommand: --help, the tool's own options and the subcommands.
std::string BeforeSubcommand(const CommandLineHelp& command_line) {
  std::string script =
      "# fish completion for tessaly-host: subcommands, the options each takes, file and\n"
      "# folder names where an option or argument takes one.\n"
      "# Made by the build from tessaly-host's option definitions.\n"
      "\n"
      "complete -c tessaly-host -f\n";
  const std::string none_yet =
      "'not __fish_seen_subcommand_from " + Joined(SubcommandNames(command_line), " ") + "'";
  script += "complete -c tessaly-host -n " + none_yet + " -l help -d 'show the help'\n";
  for (const OptionHelp& option : command_line.options) {
    for (const std::string& name : option.names) {
      script += "complete -c tessaly-host -n " + none_yet + " -l " + name.substr(2) + " -d " +
                ShellQuoted(option.description) + "\n";
    }
  }
  for (const SubcommandHelp& sub : command_line.subcommands) {
    script += "complete -c tessaly-host -n " + none_yet + " -a " + sub.name + " -d " +
              ShellQuoted(sub.description) + "\n";
  }
  return script;
}

// The arguments of `sub`: file names where one takes a file, the other
// subcommands where one names a subcommand.
std::string ArgumentLines(const SubcommandHelp& sub, const std::vector<std::string>& names) {
  std::string script;
  const std::vector<std::string> kinds = PositionalKinds(sub);
  if (std::find(kinds.begin(), kinds.end(), "file") != kinds.end()) {
    script += "complete -c tessaly-host -n '__fish_seen_subcommand_from " + sub.name + "' -F\n";
  }
  if (std::find(kinds.begin(), kinds.end(), "help") != kinds.end()) {
    std::vector<std::string> helped;
    for (const std::string& name : names) {
      if (name != sub.name) helped.push_back(name);
    }
    script += "complete -c tessaly-host -n '__fish_seen_subcommand_from " + sub.name + "' -a " +
              ShellQuoted(Joined(helped, " ")) + "\n";
  }
  return script;
}

// An option after the subcommands that take it, with what its value is.
std::string OptionLine(const SharedOption& shared) {
  const OptionHelp& option = shared.option;
  std::string line = "complete -c tessaly-host -n '__fish_seen_subcommand_from " +
                     Joined(shared.subcommands, " ") + "'";
  for (const std::string& name : option.names) {
    line += name.size() == 2 ? " -s " + name.substr(1) : " -l " + name.substr(2);
  }
  if (!option.value.empty()) {
    const ValueKind kind = KindOf(option.value);
    line += kind == ValueKind::kFile     ? " -r -F"
            : kind == ValueKind::kFolder ? " -r -a '(__fish_complete_directories)'"
                                         : " -x";
  }
  return line + " -d " + ShellQuoted(option.description) + "\n";
}

}  // namespace

std::string FishCompletion(const CommandLineHelp& command_line) {
  std::string script = BeforeSubcommand(command_line);
  const std::vector<std::string> names = SubcommandNames(command_line);
  for (const SubcommandHelp& sub : command_line.subcommands) script += ArgumentLines(sub, names);
  for (const SharedOption& shared : OptionsOnce(command_line)) script += OptionLine(shared);
  return script;
}

}  // namespace hostcli
