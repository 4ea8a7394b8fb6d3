#include "tessaly_host/docs/generators.h"

#include <cstddef>
#include <vector>

#include "tessaly_host/docs/generator_kit.h"

namespace hostcli {

namespace {

// Text for a description or (`in_message`) a message of zsh's _arguments, in
// a single-quoted word: what would end it escaped, the brackets of a
// description and the colons of a message, which would split the
// option's entry.
std::string ZshText(const std::string& text, bool in_message = false) {
  std::string out;
  for (char c : text) {
    const bool ends = in_message ? c == ':' : c == '[' || c == ']';
    if (ends || c == '\\') out += '\\';
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out;
}

// What completes a value: file or folder names, else nothing (the message
// alone is shown).
std::string ZshAction(ValueKind kind, const std::vector<std::string>& helped) {
  switch (kind) {
    case ValueKind::kFile:
      return "_files";
    case ValueKind::kFolder:
      return "_files -/";
    case ValueKind::kSubcommand:
      return "(" + Joined(helped, " ") + ")";
    default:
      return " ";
  }
}

// The _arguments entries of `option`, one a line, each continued. A
// long option's value may follow in the same word after "=" or in the next.
std::string OptionSpecs(const OptionHelp& option, const std::string& indent) {
  const std::string description = ZshText(option.description);
  const std::string value =
      option.value.empty() ? ""
                           : ":" + ZshText(option.value, true) + ":" + ZshAction(option.kind, {});
  const bool repeated = option.description.find("may be repeated") != std::string::npos;
  std::string specs;
  for (const std::string& name : option.names) {
    const bool is_long = name.size() > 2;
    const std::string joined = option.value.empty() ? "" : is_long ? "=" : "+";
    specs += indent + "'" + std::string(repeated ? "*" : "") + name + joined + "[" + description +
             "]" + value + "' \\\n";
  }
  return specs;
}

// The script's start: the subcommands, and before one the tool's own options
// and every option a subcommand takes, which may come first.
std::string TopLevel(const CommandLineHelp& command_line) {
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
    script += "    '" + sub.name + ":" + ZshText(sub.description) + "'\n";
  }
  script +=
      "  )\n"
      "  _arguments -C \\\n"
      "    '(- *)--help[show the help]' \\\n";
  for (const OptionHelp& option : command_line.options) {
    for (const std::string& name : option.names) {
      script += "    '(- *)" + name + "[" + ZshText(option.description) + "]' \\\n";
    }
  }
  for (const SharedOption& shared : OptionsOnce(command_line)) {
    script += OptionSpecs(shared.option, "    ");
  }
  return script +
         "    '(-)1:subcommand:->subcommand' \\\n"
         "    '(-)*::argument:->argument'\n"
         "  case $state in\n"
         "    subcommand)\n"
         "      _describe -t subcommands subcommand subcommands\n"
         "      ;;\n"
         "    argument)\n"
         "      curcontext=${curcontext%:*:*}:tessaly-host-$line[1]:\n";
}

// The _arguments entries of the positional arguments of `sub`, each
// line continued.
std::string ArgumentSpecs(const SubcommandHelp& sub, const std::vector<std::string>& helped) {
  std::string specs;
  for (size_t i = 0; i < sub.arguments.size(); ++i) {
    const bool many = sub.arguments[i].find("...") != std::string::npos;
    specs += "            '" + std::string(many ? "*" : std::to_string(i + 1)) + ":" +
             ZshText(sub.arguments[i], true) + ":" + ZshAction(sub.argument_kinds[i], helped) +
             "' \\\n";
  }
  return specs;
}

// What follows the subcommand `sub`: its options and arguments. `help`, read
// before the options, takes none.
std::string SubcommandCase(const SubcommandHelp& sub, const std::vector<std::string>& helped) {
  std::string script = "        " + sub.name + ")\n          _arguments \\\n";
  bool tells_of_others = false;
  for (ValueKind kind : sub.argument_kinds) tells_of_others |= kind == ValueKind::kSubcommand;
  if (!tells_of_others) {
    script += "            '(- *)'{-h,--help}'[show the options of " + sub.name + "]' \\\n";
  }
  for (const OptionHelp& option : sub.options) script += OptionSpecs(option, "            ");
  script += ArgumentSpecs(sub, helped);
  script.erase(script.size() - 3);  // the last line's " \"
  return script + "\n          ;;\n";
}

}  // namespace

std::string ZshCompletion(const CommandLineHelp& command_line) {
  const std::vector<std::string> helped = HelpedSubcommands(command_line);
  std::string script = TopLevel(command_line) + "      case $line[1] in\n";
  for (const SubcommandHelp& sub : command_line.subcommands) script += SubcommandCase(sub, helped);
  return script +
         "      esac\n"
         "      ;;\n"
         "  esac\n"
         "}\n"
         "\n"
         "_tessaly_host \"$@\"\n";
}

}  // namespace hostcli
