// The command line of tessaly-host: subcommands, options and their checks.
// Everything is read and checked before anything is loaded or written, so a
// usage error leaves no trace.
#ifndef TESSALY_TESSALY_HOST_CLI_OPTIONS_H
#define TESSALY_TESSALY_HOST_CLI_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace hostcli {

enum class Command { kResolve, kComplete, kOptions, kAbout, kHelp, kVersion };

struct Invocation {
  Command command = Command::kHelp;
  std::vector<std::string> arguments;  // after the subcommand: links, or LINK KEY SAVED-FILE

  std::string plugin;        // "": the module beside the program
  std::string site;          // "": the bundled fixture site
  std::string options_file;  // "": the default path
  std::string answers_file;  // "": standard input
  int32_t host_version = 2049;
  bool debug = false;
  bool verbose = false;
  bool yes = false;
  std::string work_dir;  // "": a temporary one
  bool keep = false;
  std::string complete_file;  // resolve --complete

  bool http = false;
  std::vector<std::string> connect_to;
  long timeout_seconds = 30;
  std::string user_agent;  // "": the default
};

// Reads argv. False, with `error` a one-line message, on a usage error.
bool ParseCommandLine(int argc, char** argv, Invocation* invocation, std::string* error);

// The --help text.
std::string HelpText();

// True when this build fetches pages with --http.
bool HttpAvailable();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_CLI_OPTIONS_H
