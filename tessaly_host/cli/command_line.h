// The command line of tessaly-host: subcommands, the options each takes and
// their checks. Everything is read and checked before anything is loaded or
// written, so a usage error leaves no trace.
#ifndef TESSALY_TESSALY_HOST_CLI_COMMAND_LINE_H
#define TESSALY_TESSALY_HOST_CLI_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "reference_host/reference_host.h"
#include "tessaly_host/net/fetch.h"

namespace hostcli {

enum class Command { kResolve, kDiagnose, kCheck, kComplete, kOptions, kAbout, kHelp, kVersion };

struct Invocation {
  Command command = Command::kHelp;
  std::vector<std::string> arguments;    // links, or LINK KEY SAVED-FILE
  std::vector<std::string> batch_files;  // resolve: more links, one a line ("-": standard input)
  std::string help_text;                 // kHelp: what to print

  // Every subcommand that runs the plug-in.
  std::string plugin;  // "": the module installed with this program
  int32_t host_version = refhost::kDefaultHostVersion;
  bool verbose = false;
  bool quiet = false;  // errors alone on standard error
  bool yes = false;

  // options, resolve, complete: the option store and the forms.
  std::string options_file;  // "": the default path
  std::string answers_file;  // "": standard input

  // resolve, complete: where pages come from, what is kept of them.
  std::string site;  // "": the bundled fixture site
  bool debug = false;
  std::string work_dir;  // "": a temporary one
  bool keep = false;
  bool json = false;
  std::string record_dir;     // "": no recording
  std::string complete_file;  // resolve --complete
  std::string against;        // check: the recording the source is checked against

  bool http = false;
  std::vector<ConnectToRule> connect_to;  // each --connect-to, read
  long timeout_seconds = kDefaultTimeoutSeconds;
  long connect_timeout_seconds = kDefaultConnectTimeoutSeconds;
  int retries = 0;         // how often a fetch that may pass is tried again
  std::string user_agent;  // "": kDefaultUserAgent
  std::string cacert;      // "": SSL_CERT_FILE, else libcurl's own
  bool insecure = false;
  std::string proxy;  // "": libcurl's default (the *_proxy variables)
  bool no_progress = false;
  std::string cookies_file;  // "": no cookies before the run
  std::string cookie_jar;    // "": the cookies are not kept after it
};

// Reads argv. False, with `error` a one-line message, on a usage error.
bool ParseCommandLine(int argc, char** argv, Invocation* invocation, std::string* error);

// True when this build fetches pages with --http.
bool HttpAvailable();

// The command line as the option definitions describe it, for the manual
// page and the completions.
// What an option's value or an argument names, for a shell to complete.
enum class ValueKind { kText, kFile, kFolder, kSubcommand };
struct OptionHelp {
  std::vector<std::string> names;  // "-v", "--verbose"
  std::string value;               // what it takes, e.g. "PATH"; "" for a flag
  ValueKind kind = ValueKind::kText;
  std::string description;
  std::vector<std::string> needs;  // the options it needs, e.g. "--http"
};
struct SubcommandHelp {
  std::string name;
  std::string description;
  std::vector<std::string> arguments;     // "LINK...", or one word per argument
  std::vector<ValueKind> argument_kinds;  // of each argument
  std::vector<OptionHelp> options;        // without -h,--help, which every one takes
};
struct CommandLineHelp {
  std::string description;
  std::vector<OptionHelp> options;  // the tool's own, before any subcommand
  std::vector<SubcommandHelp> subcommands;
};
CommandLineHelp DescribeCommandLine();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_CLI_COMMAND_LINE_H
