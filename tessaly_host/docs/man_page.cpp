#include "tessaly_host/docs/generators.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "core/version.h"
#include "tessaly_host/cli/help_text.h"

namespace hostcli {

namespace {

constexpr char kProgram[] = "tessaly-host";

// A byte that may stand right before an option named in a text.
bool StartsWord(const std::string& text, size_t at) {
  return at == 0 || text[at - 1] == ' ' || text[at - 1] == '(' || text[at - 1] == '\'';
}

bool IsOptionByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// `text` as roff text: backslashes escaped, the options it names (--http,
// -v) in bold with their hyphens as minus signs, so that they can be copied
// from the page and searched for.
std::string Roff(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const bool option_starts =
        c == '-' && StartsWord(text, at) && at + 1 < text.size() &&
        (text[at + 1] == '-' || (text[at + 1] >= 'a' && text[at + 1] <= 'z'));
    if (option_starts) {
      out += "\\fB";
      while (at < text.size() && IsOptionByte(text[at])) {
        out += text[at] == '-' ? "\\-" : std::string(1, text[at]);
        ++at;
      }
      out += "\\fR";
      continue;
    }
    out += c == '\\' ? std::string("\\e") : std::string(1, c);
    ++at;
  }
  // A line that begins with a dot or an apostrophe would be a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string Bold(const std::string& text) {
  std::string out = "\\fB";
  for (char c : text) {
    out += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
  }
  return out + "\\fR";
}

std::string Italic(const std::string& text) { return "\\fI" + text + "\\fR"; }

// A description as a sentence of the page: capital first, full stop last.
std::string Sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// "[SUBCOMMAND]" as [\fISUBCOMMAND\fR]: the brackets are no part of the name.
std::string Arguments(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& argument : arguments) {
    const bool optional = argument.size() > 2 && argument.front() == '[' && argument.back() == ']';
    out += " " + (optional ? "[" + Italic(argument.substr(1, argument.size() - 2)) + "]"
                           : Italic(argument));
  }
  return out;
}

std::string OptionTag(const OptionHelp& option) {
  std::string tag;
  for (const std::string& name : option.names) tag += (tag.empty() ? "" : ", ") + Bold(name);
  return option.value.empty() ? tag : tag + " " + Italic(option.value);
}

// Paragraphs and lists of one section; the first paragraph needs no .PP.
std::string Blocks(const std::vector<HelpBlock>& blocks, bool first_needs_paragraph) {
  std::string out;
  bool needs_paragraph = first_needs_paragraph;
  for (const HelpBlock& block : blocks) {
    if (block.rows.empty()) {
      out += (needs_paragraph ? ".PP\n" : "") + Roff(block.text) + "\n";
    } else {
      for (const HelpRow& row : block.rows) {
        out += ".TP\n" + Bold(row.term) + "\n" + Roff(Sentence(row.text)) + "\n";
      }
    }
    needs_paragraph = true;
  }
  return out;
}

// The options, in groups of those that the same subcommands take.
std::string OptionGroups(const CommandLineHelp& command_line) {
  std::vector<std::string> taking_any;  // the subcommands that take options
  std::vector<std::string> order;       // each option's first name, in order
  std::map<std::string, std::pair<OptionHelp, std::vector<std::string>>> options;
  for (const SubcommandHelp& sub : command_line.subcommands) {
    if (!sub.options.empty()) taking_any.push_back(sub.name);
    for (const OptionHelp& option : sub.options) {
      const std::string& key = option.names.front();
      if (options.count(key) == 0) {
        order.push_back(key);
        options[key].first = option;
      }
      options[key].second.push_back(sub.name);
    }
  }
  std::vector<std::vector<std::string>> groups;  // by the subcommands taking them, in order
  for (const std::string& key : order) {
    if (std::find(groups.begin(), groups.end(), options[key].second) == groups.end()) {
      groups.push_back(options[key].second);
    }
  }
  std::string out;
  for (const std::vector<std::string>& group : groups) {
    std::string title;
    for (const std::string& name : group) title += (title.empty() ? "" : ", ") + name;
    out += ".SS " + (group == taking_any ? std::string("Every subcommand") : title) + "\n";
    for (const std::string& key : order) {
      if (options[key].second != group) continue;
      const OptionHelp& option = options[key].first;
      std::string description = option.description;
      for (const std::string& needed : option.needs) {
        description = "with " + needed + ": " + description;
      }
      out += ".TP\n" + OptionTag(option) + "\n" + Roff(Sentence(description)) + "\n";
    }
  }
  return out;
}

// How the completion treats the value an option takes, by the value's name.
enum class ValueKind { kNone, kFile, kFolder };
ValueKind KindOf(const std::string& value) {
  static const std::pair<const char*, ValueKind> kinds[] = {
      {"PATH", ValueKind::kFile},       {"FILE", ValueKind::kFile},  {"MANIFEST", ValueKind::kFile},
      {"SAVED-FILE", ValueKind::kFile}, {"DIR", ValueKind::kFolder},
  };
  for (const auto& kind : kinds) {
    if (value == kind.first) return kind.second;
  }
  return ValueKind::kNone;
}

std::string Joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

}  // namespace

std::string ManualPage(const CommandLineHelp& command_line) {
  std::string page = ".\\\" Made by the build from tessaly-host's option definitions.\n";
  page +=
      ".TH " + Upper(kProgram) + " 1 \"\" \"tessaly_com " TESSALY_VERSION "\" \"User Commands\"\n";
  page += ".SH NAME\n" + Bold(kProgram) + " \\- " + Roff(kManualSummary) + "\n";

  page += ".SH SYNOPSIS\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    page += Bold(std::string(kProgram) + " " + sub.name);
    if (!sub.options.empty()) page += " [" + Italic("OPTIONS") + "]";
    page += Arguments(sub.arguments) + "\n.br\n";
  }
  std::vector<std::string> own = {Bold("--help")};
  for (const OptionHelp& option : command_line.options) own.push_back(Bold(option.names.back()));
  page += Bold(kProgram) + " " + Joined(own, " | ") + "\n";

  page += ".SH DESCRIPTION\n" + Roff(command_line.description) + "\n";
  page += Blocks(ManualDescription(), true);

  page += ".SH SUBCOMMANDS\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    page += ".TP\n" + Bold(sub.name) + Arguments(sub.arguments) + "\n" +
            Roff(Sentence(sub.description)) + "\n";
  }

  page += ".SH OPTIONS\n" + Roff(kManualOptionsLead) + "\n" + OptionGroups(command_line);
  for (const HelpSection& section : HelpSections()) {
    if (!section.in_manual) continue;
    page += ".SH " + Upper(section.title) + "\n" + Blocks(section.blocks, false);
  }
  return page;
}

namespace {

// What the completions need to know of the command line: the options that
// take a file, a folder or another value (over every subcommand, for those
// written before it), and the first words.
struct CompletionFacts {
  std::vector<std::string> files, folders, others;
  std::vector<std::string> subcommands;
  std::vector<std::string> first_words;  // subcommands, --help and the tool's own options
};

CompletionFacts FactsOf(const CommandLineHelp& command_line) {
  CompletionFacts facts;
  for (const SubcommandHelp& sub : command_line.subcommands) {
    facts.subcommands.push_back(sub.name);
    for (const OptionHelp& option : sub.options) {
      if (option.value.empty()) continue;
      const ValueKind kind = KindOf(option.value);
      std::vector<std::string>* list = kind == ValueKind::kFile     ? &facts.files
                                       : kind == ValueKind::kFolder ? &facts.folders
                                                                    : &facts.others;
      for (const std::string& name : option.names) {
        if (std::find(list->begin(), list->end(), name) == list->end()) list->push_back(name);
      }
    }
  }
  facts.first_words = facts.subcommands;
  facts.first_words.push_back("--help");
  for (const OptionHelp& option : command_line.options) {
    facts.first_words.insert(facts.first_words.end(), option.names.begin(), option.names.end());
  }
  return facts;
}

// The kind of each positional argument of `sub`, as a word for the script:
// "file" for a file name, "help" for a subcommand's name, "" for anything.
std::vector<std::string> PositionalKinds(const SubcommandHelp& sub) {
  std::vector<std::string> kinds;
  for (std::string argument : sub.arguments) {
    if (argument.size() > 2 && argument.front() == '[') {
      argument = argument.substr(1, argument.size() - 2);
    }
    if (argument.size() > 3 && argument.compare(argument.size() - 3, 3, "...") == 0) {
      argument.resize(argument.size() - 3);
    }
    kinds.push_back(argument == "SUBCOMMAND"               ? "help"
                    : KindOf(argument) == ValueKind::kFile ? "file"
                                                           : "");
  }
  return kinds;
}

// `text` in single quotes for a shell.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string BashCompletion(const CommandLineHelp& command_line) {
  const CompletionFacts facts = FactsOf(command_line);
  std::vector<std::string> valued = facts.files;
  valued.insert(valued.end(), facts.folders.begin(), facts.folders.end());
  valued.insert(valued.end(), facts.others.begin(), facts.others.end());

  std::string script =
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
      "\n"
      "_tessaly_host() {\n"
      "  local current=${COMP_WORDS[COMP_CWORD]} previous=\n"
      "  [ \"$COMP_CWORD\" -gt 0 ] && previous=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  # The word as typed, without its opening quote or backslashes before blanks.\n"
      "  current=${current#[\\\"\\']}\n"
      "  current=${current//\\\\ / }\n"
      "  # The subcommand, wherever it is after options written before it, and the\n"
      "  # number of arguments after it.\n"
      "  local subcommand= position=0 i skip=0\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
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
      "  done\n"
      "  case $previous in\n";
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
  script +=
      "  esac\n"
      "  if [ -z \"$subcommand\" ]; then\n"
      "    COMPREPLY=($(compgen -W \"" +
      Joined(facts.first_words, " ") +
      "\" -- \"$current\"))\n"
      "    return\n"
      "  fi\n"
      "  local words kinds\n"
      "  case $subcommand in\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    std::vector<std::string> words = {"--help"};
    for (const OptionHelp& option : sub.options) {
      words.insert(words.end(), option.names.begin(), option.names.end());
    }
    std::string kinds;
    for (const std::string& kind : PositionalKinds(sub)) kinds += " " + ShellQuoted(kind);
    script += "    " + sub.name + ") words=\"" + Joined(words, " ") + "\" kinds=(" +
              kinds.substr(kinds.empty() ? 0 : 1) + ") ;;\n";
  }
  std::vector<std::string> helped;
  for (const std::string& name : facts.subcommands) {
    if (name != "help") helped.push_back(name);
  }
  script +=
      "  esac\n"
      "  # An argument (not an option) where the subcommand takes a file name or\n"
      "  # names a subcommand; the last kind counts for any further arguments.\n"
      "  if [[ $current != -* ]] && [ ${#kinds[@]} -gt 0 ]; then\n"
      "    local kind=${kinds[position]-${kinds[${#kinds[@]} - 1]}}\n"
      "    case $kind in\n"
      "      file)\n"
      "        _tessaly_host_names -f\n"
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
      "  COMPREPLY=($(compgen -W \"$words\" -- \"$current\"))\n"
      "}\n"
      "complete -F _tessaly_host tessaly-host\n";
  return script;
}

namespace {

// A description for zsh's _arguments: what would end or escape it escaped.
std::string ZshDescription(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out;
}

std::string ZshAction(const std::string& value) {
  switch (KindOf(value)) {
    case ValueKind::kFile:
      return "_files";
    case ValueKind::kFolder:
      return "_files -/";
    default:
      return " ";
  }
}

}  // namespace

std::string ZshCompletion(const CommandLineHelp& command_line) {
  std::string script =
      "#compdef tessaly-host\n"
      "# zsh completion for tessaly-host: subcommands, the options each takes, file and\n"
      "# folder names where an option or argument takes one.\n"
      "# Made by the build from tessaly-host's option definitions.\n"
      "\n"
      "_tessaly_host() {\n"
      "  local curcontext=$curcontext state line\n"
      "  local -A opt_args\n"
      "  local -a subcommands\n"
      "  subcommands=(\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    script += "    '" + sub.name + ":" + ZshDescription(sub.description) + "'\n";
  }
  script +=
      "  )\n"
      "  _arguments -C \\\n"
      "    '(- *)--help[show the help]' \\\n";
  for (const OptionHelp& option : command_line.options) {
    for (const std::string& name : option.names) {
      script += "    '(- *)" + name + "[" + ZshDescription(option.description) + "]' \\\n";
    }
  }
  script +=
      "    '1:subcommand:->subcommand' \\\n"
      "    '*::argument:->argument'\n"
      "  case $state in\n"
      "    subcommand)\n"
      "      _describe -t subcommands subcommand subcommands\n"
      "      ;;\n"
      "    argument)\n"
      "      case $line[1] in\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    script += "        " + sub.name + ")\n          _arguments \\\n";
    script += "            '(- *)'{-h,--help}'[show the options of " + sub.name + "]' \\\n";
    for (const OptionHelp& option : sub.options) {
      const std::string description = ZshDescription(option.description);
      const std::string value =
          option.value.empty() ? ""
                               : ":" + ZshDescription(option.value) + ":" + ZshAction(option.value);
      const bool repeated = option.description.find("may be repeated") != std::string::npos;
      for (const std::string& name : option.names) {
        script += "            '" + std::string(repeated ? "*" : "") + name + "[" + description +
                  "]" + value + "' \\\n";
      }
    }
    const std::vector<std::string> kinds = PositionalKinds(sub);
    for (size_t i = 0; i < sub.arguments.size(); ++i) {
      const bool many = sub.arguments[i].find("...") != std::string::npos;
      const std::string action = kinds[i] == "file"   ? "_files"
                                 : kinds[i] == "help" ? "(resolve complete options about)"
                                                      : " ";
      script += "            '" + std::string(many ? "*" : std::to_string(i + 1)) + ":" +
                ZshDescription(sub.arguments[i]) + ":" + action + "' \\\n";
    }
    script.erase(script.size() - 3);  // the last line's " \"
    script += "\n          ;;\n";
  }
  script +=
      "      esac\n"
      "      ;;\n"
      "  esac\n"
      "}\n"
      "\n"
      "_tessaly_host \"$@\"\n";
  return script;
}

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
