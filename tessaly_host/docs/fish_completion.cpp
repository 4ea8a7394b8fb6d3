#include "tessaly_host/docs/generators.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "tessaly_host/docs/generator_kit.h"

namespace hostcli {

std::string FishCompletion(const CommandLineHelp& command_line) {
  std::string script =
      "# fish completion for tessaly-host: subcommands, the options each takes, file and\n"
      "# folder names where an option or argument takes one.\n"
      "# Made by the build from tessaly-host's option definitions.\n"
      "\n"
      "complete -c tessaly-host -f\n";
  std::vector<std::string> names;
  for (const SubcommandHelp& sub : command_line.subcommands) names.push_back(sub.name);
  const std::string none_yet = "'not __fish_seen_subcommand_from " + Joined(names, " ") + "'";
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
  // Each option once, for the subcommands that take it.
  std::vector<std::string> order;
  std::map<std::string, std::pair<OptionHelp, std::vector<std::string>>> options;
  for (const SubcommandHelp& sub : command_line.subcommands) {
    for (const OptionHelp& option : sub.options) {
      const std::string& key = option.names.back();
      if (options.count(key) == 0) {
        order.push_back(key);
        options[key].first = option;
      }
      options[key].second.push_back(sub.name);
    }
    const std::vector<std::string> kinds = PositionalKinds(sub);
    for (const std::string& kind : kinds) {
      if (kind == "file") {
        script += "complete -c tessaly-host -n '__fish_seen_subcommand_from " + sub.name + "' -F\n";
        break;
      }
    }
    if (std::find(kinds.begin(), kinds.end(), "help") != kinds.end()) {
      std::vector<std::string> helped;
      for (const std::string& name : names) {
        if (name != sub.name) helped.push_back(name);
      }
      script += "complete -c tessaly-host -n '__fish_seen_subcommand_from " + sub.name + "' -a " +
                ShellQuoted(Joined(helped, " ")) + "\n";
    }
  }
  for (const std::string& key : order) {
    const OptionHelp& option = options[key].first;
    std::string line = "complete -c tessaly-host -n '__fish_seen_subcommand_from " +
                       Joined(options[key].second, " ") + "'";
    for (const std::string& name : option.names) {
      line += name.size() == 2 ? " -s " + name.substr(1) : " -l " + name.substr(2);
    }
    if (!option.value.empty()) {
      const ValueKind kind = KindOf(option.value);
      line += kind == ValueKind::kFile     ? " -r -F"
              : kind == ValueKind::kFolder ? " -r -a '(__fish_complete_directories)'"
                                           : " -x";
    }
    script += line + " -d " + ShellQuoted(option.description) + "\n";
  }
  return script;
}

}  // namespace hostcli
