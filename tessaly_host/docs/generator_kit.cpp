/*
 * Flattens the command line's definition into the lists that the generators share, in the order of
 * the definition, and joins and quotes words for their output.
 */
#include "tessaly_host/docs/generator_kit.h"

#include <algorithm>

namespace hostcli {

std::vector<std::string> PositionalKinds(const SubcommandHelp& sub) {
  std::vector<std::string> kinds;
  for (ValueKind kind : sub.argument_kinds) {
    // Other kinds still add an empty word, so that an index here stays the argument's position, by
    // which the bash script looks kinds up.
    kinds.push_back(kind == ValueKind::kFile         ? "file"
                    : kind == ValueKind::kFolder     ? "folder"
                    : kind == ValueKind::kSubcommand ? "help"
                                                     : "");
  }
  return kinds;
}

std::vector<std::string> HelpedSubcommands(const CommandLineHelp& command_line) {
  std::vector<std::string> names;
  for (const SubcommandHelp& sub : command_line.subcommands) {
    bool tells_of_others = false;
    for (ValueKind kind : sub.argument_kinds) tells_of_others |= kind == ValueKind::kSubcommand;
    if (!tells_of_others) names.push_back(sub.name);
  }
  return names;
}

std::vector<SharedOption> OptionsOnce(const CommandLineHelp& command_line) {
  std::vector<SharedOption> options;
  for (const SubcommandHelp& sub : command_line.subcommands) {
    for (const OptionHelp& option : sub.options) {
      // Names are compared as whole lists, so -v with --verbose and --verbose alone would be two
      // options. On a match the first description and value stay, and only the subcommand is
      // added.
      auto known = std::find_if(options.begin(), options.end(), [&](const SharedOption& shared) {
        return shared.option.names == option.names;
      });
      // insert returns an iterator to the new element, valid even when the vector has moved its
      // storage.
      if (known == options.end()) known = options.insert(options.end(), SharedOption{option, {}});
      known->subcommands.push_back(sub.name);
    }
  }
  return options;
}

std::vector<std::string> SubcommandNames(const CommandLineHelp& command_line) {
  std::vector<std::string> names;
  for (const SubcommandHelp& sub : command_line.subcommands) names.push_back(sub.name);
  return names;
}

std::string Joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped one and
  // reopens: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace hostcli
