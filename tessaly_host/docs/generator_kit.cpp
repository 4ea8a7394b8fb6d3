#include "tessaly_host/docs/generator_kit.h"

#include <algorithm>
#include <utility>

namespace hostcli {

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

std::vector<SharedOption> OptionsOnce(const CommandLineHelp& command_line) {
  std::vector<SharedOption> options;
  for (const SubcommandHelp& sub : command_line.subcommands) {
    for (const OptionHelp& option : sub.options) {
      auto known = std::find_if(options.begin(), options.end(), [&](const SharedOption& shared) {
        return shared.option.names == option.names;
      });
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
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace hostcli
