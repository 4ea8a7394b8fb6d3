/*
 * Builds the fish script as a run of separate complete lines, each but the first guarded by a -n
 * condition on the subcommands already typed. FishCompletion puts the lines for a command without
 * a subcommand first, then each subcommand's arguments, then the options under the subcommands
 * that take them. OptionLine serves both stages and pastes its condition in as it is, so callers
 * pass it already in single quotes.
 */
#include "tessaly_host/docs/generators.h"

#include <algorithm>
#include <vector>

#include "tessaly_host/docs/generator_kit.h"

namespace hostcli {

namespace {

// An option where `condition` holds, with what its value is.
std::string OptionLine(const OptionHelp& option, const std::string& condition) {
  std::string line = "complete -c tessaly-host -n " + condition;
  for (const std::string& name : option.names) {
    // A two-byte name such as -v becomes -s v; a longer one such as --http loses both hyphens and
    // becomes -l http. Names need at least two bytes, as substr(2) throws on less.
    line += name.size() == 2 ? " -s " + name.substr(1) : " -l " + name.substr(2);
  }
  if (!option.value.empty()) {
    // -F turns file names back on for this value, against the script's opening -f; -x requires a
    // value and offers no files, so a folder option lists directories only.
    line += option.kind == ValueKind::kFile     ? " -r -F"
            : option.kind == ValueKind::kFolder ? " -x -a '(__fish_complete_directories)'"
                                                : " -x";
  }
  return line + " -d " + ShellQuoted(option.description) + "\n";
}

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
      // Names are cut as long ones here, --help style, so the tool's own options need the
      // two-hyphen form.
      script += "complete -c tessaly-host -n " + none_yet + " -l " + name.substr(2) + " -d " +
                ShellQuoted(option.description) + "\n";
    }
  }
  // Any option of a subcommand may come before it.
  for (const SharedOption& shared : OptionsOnce(command_line)) {
    script += OptionLine(shared.option, none_yet);
  }
  for (const SubcommandHelp& sub : command_line.subcommands) {
    script += "complete -c tessaly-host -n " + none_yet + " -a " + sub.name + " -d " +
              ShellQuoted(sub.description) + "\n";
  }
  return script;
}

// The arguments of `sub`: file names where one takes a file, the other
// subcommands where one names a subcommand.
std::string ArgumentLines(const SubcommandHelp& sub, const std::vector<std::string>& helped) {
  const std::string after =
      "complete -c tessaly-host -n '__fish_seen_subcommand_from " + sub.name + "'";
  const std::vector<std::string> kinds = PositionalKinds(sub);
  const auto takes = [&](const char* kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  // A subcommand that takes another's name gets just this line and skips the -h and file lines
  // below.
  if (takes("help")) return after + " -a " + ShellQuoted(Joined(helped, " ")) + "\n";
  std::string script =
      after + " -s h -l help -d " + ShellQuoted("show the options of " + sub.name) + "\n";
  // Fish is not told the position: one file argument among several turns file names on for them
  // all.
  if (takes("file")) script += after + " -F\n";
  if (takes("folder")) script += after + " -a '(__fish_complete_directories)'\n";
  return script;
}

}  // namespace

std::string FishCompletion(const CommandLineHelp& command_line) {
  std::string script = BeforeSubcommand(command_line);
  const std::vector<std::string> helped = HelpedSubcommands(command_line);
  for (const SubcommandHelp& sub : command_line.subcommands) script += ArgumentLines(sub, helped);
  for (const SharedOption& shared : OptionsOnce(command_line)) {
    // An option that two subcommands share gets one line, whose condition holds once either name
    // has been typed.
    script += OptionLine(shared.option,
                         "'__fish_seen_subcommand_from " + Joined(shared.subcommands, " ") + "'");
  }
  return script;
}

}  // namespace hostcli
