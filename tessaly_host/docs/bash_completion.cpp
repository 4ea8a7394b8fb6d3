#include "tessaly_host/docs/generators.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tessaly_host/docs/generator_kit.h"

namespace hostcli {

namespace {

// What the bash completion needs to know of the command line: the options that
// take a file, a folder or another value (over every subcommand, for those
// written before it), and the first words.
struct CompletionFacts {
  std::vector<std::string> files, folders, others;
  std::vector<std::string> subcommands;
  std::vector<std::string> first_options;  // --help, the tool's and the subcommands' options
};

CompletionFacts FactsOf(const CommandLineHelp& command_line) {
  CompletionFacts facts;
  facts.subcommands = SubcommandNames(command_line);
  for (const SubcommandHelp& sub : command_line.subcommands) {
    for (const OptionHelp& option : sub.options) {
      if (option.value.empty()) continue;
      std::vector<std::string>* list = option.kind == ValueKind::kFile     ? &facts.files
                                       : option.kind == ValueKind::kFolder ? &facts.folders
                                                                           : &facts.others;
      for (const std::string& name : option.names) {
        if (std::find(list->begin(), list->end(), name) == list->end()) list->push_back(name);
      }
    }
  }
  // Any option of a subcommand may come before it, as the tool's own do.
  facts.first_options = {"--help"};
  for (const OptionHelp& option : command_line.options) {
    facts.first_options.insert(facts.first_options.end(), option.names.begin(), option.names.end());
  }
  for (const SharedOption& shared : OptionsOnce(command_line)) {
    facts.first_options.insert(facts.first_options.end(), shared.option.names.begin(),
                               shared.option.names.end());
  }
  return facts;
}

// The script's head and its helper for file and folder names.
constexpr char kNamesHelper[] =
    "# bash completion for tessaly-host: subcommands, the options each takes, file and\n"
    "# folder names where an option or argument takes one.\n"
    "# Made by the build from tessaly-host's option definitions.\n"
    "\n"
    "# File or folder names (compgen -f or -d) that begin with $current, each kept\n"
    "# whole whatever blanks it holds, and quoted by bash when put in.\n"
    "_tessaly_host_names() {\n"
    "  compopt -o filenames 2>/dev/null\n"
    "  local IFS=$'\\n'\n"
    "  COMPREPLY=($(compgen \"$1\" -- \"$current\"))\n"
    "}\n"
    "\n";

// The start of the function: the word being completed, and the subcommand
// and the number of arguments after it, found past the options (and the
// values of the `valued` ones) written before it.
std::string WordScan(const std::vector<std::string>& valued) {
  return "_tessaly_host() {\n"
         "  local current=${COMP_WORDS[COMP_CWORD]} previous=\n"
         "  [ \"$COMP_CWORD\" -gt 0 ] && previous=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  # --option=value comes as three words, the \"=\" one of its own.\n"
         "  if [ \"$current\" = = ]; then\n"
         "    current=\n"
         "  elif [ \"$previous\" = = ] && [ \"$COMP_CWORD\" -gt 1 ]; then\n"
         "    previous=${COMP_WORDS[COMP_CWORD - 2]}\n"
         "  fi\n"
         "  # The word as typed, without its opening quote or backslashes before blanks.\n"
         "  current=${current#[\\\"\\']}\n"
         "  current=${current//\\\\ / }\n"
         "  # The subcommand, wherever it is after options written before it, and the\n"
         "  # number of arguments after it.\n"
         "  local subcommand= position=0 i skip=0\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    if [ \"${COMP_WORDS[i]}\" = = ]; then\n"
         "      skip=1\n"
         "      continue\n"
         "    fi\n"
         "    if [ $skip = 1 ]; then\n"
         "      skip=0\n"
         "      continue\n"
         "    fi\n"
         "    case ${COMP_WORDS[i]} in\n"
         "      " +
         Joined(valued, " | ") +
         ") skip=1 ;;\n"
         "      -*) ;;\n"
         "      *)\n"
         "        if [ -z \"$subcommand\" ]; then\n"
         "          subcommand=${COMP_WORDS[i]}\n"
         "        else\n"
         "          position=$((position + 1))\n"
         "        fi\n"
         "        ;;\n"
         "    esac\n"
         "  done\n";
}

// The value of the option just before: a file name, a folder name, or
// nothing offered.
std::string OptionValue(const CompletionFacts& facts) {
  std::string script = "  case $previous in\n";
  const std::pair<const std::vector<std::string>*, std::string> value_cases[] = {
      {&facts.files, "      _tessaly_host_names -f\n"},
      {&facts.folders, "      _tessaly_host_names -d\n"},
      {&facts.others, ""},
  };
  for (const auto& value_case : value_cases) {
    if (value_case.first->empty()) continue;
    script += "    " + Joined(*value_case.first, " | ") + ")\n" + value_case.second +
              "      return\n      ;;\n";
  }
  return script + "  esac\n";
}

// Before any subcommand, the first words; after one, the options it takes
// and the kinds of its arguments.
std::string SubcommandWords(const CommandLineHelp& command_line, const CompletionFacts& facts) {
  std::string script =
      "  # Options where the word begins with \"-\", else the subcommands.\n"
      "  if [ -z \"$subcommand\" ]; then\n"
      "    if [[ $current == -* ]]; then\n"
      "      COMPREPLY=($(compgen -W \"" +
      Joined(facts.first_options, " ") +
      "\" -- \"$current\"))\n"
      "    else\n"
      "      COMPREPLY=($(compgen -W \"" +
      Joined(facts.subcommands, " ") +
      "\" -- \"$current\"))\n"
      "    fi\n"
      "    return\n"
      "  fi\n"
      "  local words kinds\n"
      "  case $subcommand in\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    std::vector<std::string> words = {"-h", "--help"};
    for (const OptionHelp& option : sub.options) {
      words.insert(words.end(), option.names.begin(), option.names.end());
    }
    std::string kinds;
    for (const std::string& kind : PositionalKinds(sub)) kinds += " " + ShellQuoted(kind);
    script += "    " + sub.name + ") words=\"" + Joined(words, " ") + "\" kinds=(" +
              kinds.substr(kinds.empty() ? 0 : 1) + ") ;;\n";
  }
  return script + "  esac\n";
}

// An argument by its kind, else the subcommand's options; and the end of the
// script.
std::string ArgumentOrOption(const CommandLineHelp& command_line) {
  const std::vector<std::string> helped = HelpedSubcommands(command_line);
  return "  # An argument (not an option) where the subcommand takes a file name or\n"
         "  # names a subcommand; the last kind counts for any further arguments.\n"
         "  if [[ $current != -* ]] && [ ${#kinds[@]} -gt 0 ]; then\n"
         "    local kind=${kinds[position]-${kinds[${#kinds[@]} - 1]}}\n"
         "    case $kind in\n"
         "      file)\n"
         "        _tessaly_host_names -f\n"
         "        return\n"
         "        ;;\n"
         "      folder)\n"
         "        _tessaly_host_names -d\n"
         "        return\n"
         "        ;;\n"
         "      help)\n"
         "        [ \"$position\" = 0 ] && COMPREPLY=($(compgen -W \"" +
         Joined(helped, " ") +
         "\" -- \"$current\"))\n"
         "        return\n"
         "        ;;\n"
         "    esac\n"
         "  fi\n"
         "  [[ $current == -* ]] && COMPREPLY=($(compgen -W \"$words\" -- \"$current\"))\n"
         "}\n"
         "complete -F _tessaly_host tessaly-host\n";
}

}  // namespace

std::string BashCompletion(const CommandLineHelp& command_line) {
  const CompletionFacts facts = FactsOf(command_line);
  std::vector<std::string> valued = facts.files;
  valued.insert(valued.end(), facts.folders.begin(), facts.folders.end());
  valued.insert(valued.end(), facts.others.begin(), facts.others.end());
  return kNamesHelper + WordScan(valued) + OptionValue(facts) +
         SubcommandWords(command_line, facts) + ArgumentOrOption(command_line);
}

}  // namespace hostcli
