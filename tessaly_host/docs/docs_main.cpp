// tessaly-host-docs: writes what the build makes of tessaly-host's option
// definitions, the manual page or a shell's completion, to FILE.
//   tessaly-host-docs completion|zsh|fish FILE
//   tessaly-host-docs manual FILE DATE README
// DATE is the page's (YYYY-MM-DD); README the read-me, whose section on the
// Windows build the page shows.
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tessaly_host/cli/command_line.h"
#include "tessaly_host/docs/generators.h"

int main(int argc, char** argv) {
  const std::string kind = argc >= 2 ? argv[1] : "";
  const bool known = kind == "manual"
                         ? argc == 5
                         : argc == 3 && (kind == "completion" || kind == "zsh" || kind == "fish");
  if (!known) {
    std::cerr << "usage: tessaly-host-docs completion|zsh|fish FILE\n"
                 "       tessaly-host-docs manual FILE DATE README\n";
    return 2;
  }
  hostcli::ManualSources manual;
  if (kind == "manual") {
    manual.date = argv[3];
    std::ifstream readme(argv[4], std::ios::binary);
    std::ostringstream text;
    text << readme.rdbuf();
    if (!readme) {
      std::cerr << "tessaly-host-docs: cannot read " << argv[4] << "\n";
      return 1;
    }
    manual.readme = text.str();
  }
  std::string text;
  try {
    const hostcli::CommandLineHelp command_line = hostcli::DescribeCommandLine();
    text = kind == "manual"       ? hostcli::ManualPage(command_line, manual)
           : kind == "completion" ? hostcli::BashCompletion(command_line)
           : kind == "zsh"        ? hostcli::ZshCompletion(command_line)
                                  : hostcli::FishCompletion(command_line);
  } catch (const std::exception& failure) {
    std::cerr << "tessaly-host-docs: the option definitions do not hold: " << failure.what()
              << "\n";
    return 1;
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::cerr << "tessaly-host-docs: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
