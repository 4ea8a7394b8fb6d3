// tessaly-host-docs: writes what the build makes of tessaly-host's option
// definitions, the manual page or a shell's completion, to FILE.
//   tessaly-host-docs manual|completion|zsh|fish FILE
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "tessaly_host/cli/command_line.h"
#include "tessaly_host/docs/generators.h"

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "manual" && kind != "completion" && kind != "zsh" && kind != "fish") {
    std::cerr << "usage: tessaly-host-docs manual|completion|zsh|fish FILE\n";
    return 2;
  }
  std::string text;
  try {
    const hostcli::CommandLineHelp command_line = hostcli::DescribeCommandLine();
    text = kind == "manual"       ? hostcli::ManualPage(command_line)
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
