#include "tessaly_host/docs/generators.h"

#include <cstddef>
#include <vector>

#include "tessaly_host/docs/generator_kit.h"

namespace hostcli {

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

// The script's start: the subcommands, the tool's own options, and which
// of the two the word being completed is.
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
  return script +
         "    '1:subcommand:->subcommand' \\\n"
         "    '*::argument:->argument'\n"
         "  case $state in\n"
         "    subcommand)\n"
         "      _describe -t subcommands subcommand subcommands\n"
         "      ;;\n"
         "    argument)\n";
}

// The _arguments specifications of the options `sub` takes, each line
// continued.
std::string OptionSpecs(const SubcommandHelp& sub) {
  std::string specs;
  for (const OptionHelp& option : sub.options) {
    const std::string description = ZshDescription(option.description);
    const std::string value =
        option.value.empty() ? ""
                             : ":" + ZshDescription(option.value) + ":" + ZshAction(option.value);
    const bool repeated = option.description.find("may be repeated") != std::string::npos;
    for (const std::string& name : option.names) {
      specs += "            '" + std::string(repeated ? "*" : "") + name + "[" + description + "]" +
               value + "' \\\n";
    }
  }
  return specs;
}

// The _arguments specifications of the positional arguments of `sub`, each
// line continued.
std::string ArgumentSpecs(const SubcommandHelp& sub) {
  std::string specs;
  const std::vector<std::string> kinds = PositionalKinds(sub);
  for (size_t i = 0; i < sub.arguments.size(); ++i) {
    const bool many = sub.arguments[i].find("...") != std::string::npos;
    const std::string action = kinds[i] == "file"   ? "_files"
                               : kinds[i] == "help" ? "(resolve complete options about)"
                                                    : " ";
    specs += "            '" + std::string(many ? "*" : std::to_string(i + 1)) + ":" +
             ZshDescription(sub.arguments[i]) + ":" + action + "' \\\n";
  }
  return specs;
}

// What follows the subcommand `sub`: its options and arguments.
std::string SubcommandCase(const SubcommandHelp& sub) {
  std::string script = "        " + sub.name + ")\n          _arguments \\\n";
  script += "            '(- *)'{-h,--help}'[show the options of " + sub.name + "]' \\\n";
  script += OptionSpecs(sub) + ArgumentSpecs(sub);
  script.erase(script.size() - 3);  // the last line's " \"
  return script + "\n          ;;\n";
}

}  // namespace

std::string ZshCompletion(const CommandLineHelp& command_line) {
  std::string script = TopLevel(command_line) + "      case $line[1] in\n";
  for (const SubcommandHelp& sub : command_line.subcommands) script += SubcommandCase(sub);
  return script +
         "      esac\n"
         "      ;;\n"
         "  esac\n"
         "}\n"
         "\n"
         "_tessaly_host \"$@\"\n";
}

}  // namespace hostcli
