/*
 * Turns argv into a filled Invocation or a one-line error, in a single pass followed by one check
 * of the whole. ParseCommandLine tells options from plain words, learns from kOptions whether an
 * option takes a value, and hands both to ApplyOption, which checks and stores them. What depends
 * on several options or on the argument count waits for CombinationProblem, since options and
 * arguments may come in either order. A new option needs an entry in kOptions, a branch in
 * ApplyOption and its text in kHelp; nothing ties the three together.
 */
#include "tessaly_host/cli_options.h"

#include <climits>
#include <cstdlib>

namespace hostcli {

namespace {

// A raw string: line breaks and the backslashes of the Windows path stand for themselves. The
// defaults it names, such as 30 and 2049, are plain text and do not follow the code.
constexpr char kHelp[] =
    R"(usage: tessaly-host SUBCOMMAND [OPTIONS] ARGUMENTS

Drives the tessaly_com plug-in as the download manager would, from the
command line.

Subcommands:
  resolve LINK...          resolve each link and print the result lines the
                           host receives, those of the list library included
  complete LINK KEY SAVED-FILE
                           resolve LINK, then report its download as finished
                           (DoneLink LINK, DoneKey KEY, saved as SAVED-FILE),
                           writing the files the plug-in asks for
  options                  show the plug-in's settings form and keep what is
                           answered
  about                    show the plug-in's About box

Options:
  --plugin PATH            the plug-in module (default: beside this program)
  --site MANIFEST          pages from this fixture site (default: the bundled one)
  --http                   pages from the network instead
  --connect-to HOST:PORT:ADDR:PORT
                           with --http: connect to ADDR:PORT for HOST:PORT
                           (may be repeated)
  --timeout SECONDS        with --http: the most one page may take (default 30)
  --user-agent TEXT        with --http: the User-Agent sent
  --host-version N         the version the host reports (default 2049)
  --options FILE           the options file (default:
                           $XDG_CONFIG_HOME/tessaly-host/options.ini, else
                           ~/.config/tessaly-host/options.ini; on Windows
                           %APPDATA%\tessaly-host\options.ini)
  --answers FILE           answers to the plug-in's forms from FILE, not from
                           standard input
  --yes                    answer message boxes with OK without waiting
  --debug                  the plug-in's debug mode: verbose log, page dumps
  --work-dir DIR           the plug-in's work folder, kept (default: a
                           temporary one, removed at the end)
  --keep                   keep the temporary work folder and print its path
  --complete SAVED-FILE    resolve: then report the download of the first file
                           the link gave as finished, saved as SAVED-FILE
  --verbose                also print the registration line and the host log
  --help, --version

Forms are drawn on standard output and answered one line per named control,
in the order asked:
  check box   0 or 1
  select      the number shown before the item
  edit box    the text; - for an empty text
An empty line keeps the value the form shows; an answer that does not fit is
asked again (and takes the next line). The end of the answers (end of file,
Ctrl-D) cancels the form. An answers file holds these lines for every form of
the run, one after the other.

Exit status: 0 done, 1 a page, a file or the options could not be fetched or
written, 2 a usage error.
)";

struct OptionSpec {
  const char* name;
  bool takes_value;
};

// Names include their dashes and are matched whole, so "--time" is not taken for --timeout.
// takes_value decides whether the next word of argv belongs to the option.
constexpr OptionSpec kOptions[] = {
    {"--plugin", true},  {"--site", true},       {"--http", false},        {"--connect-to", true},
    {"--timeout", true}, {"--user-agent", true}, {"--host-version", true}, {"--options", true},
    {"--answers", true}, {"--yes", false},       {"--debug", false},       {"--work-dir", true},
    {"--keep", false},   {"--complete", true},   {"--verbose", false},     {"--help", false},
    {"-h", false},       {"--version", false},
};

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : kOptions) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

// A whole decimal number in [low, high].
bool ParseInteger(const std::string& text, long long low, long long high, long long* value) {
  // strtoll would skip leading blanks and take a '+', so the first character is checked here. At
  // most 12 characters keep the number far inside long long, so no overflow test is needed, and
  // still leave room for -2147483648 with its 11.
  if (text.empty() || text.size() > 12 || (text[0] != '-' && (text[0] < '0' || text[0] > '9'))) {
    return false;
  }
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // Anything left over fails the number: "30s" stops at the s, and for a lone "-" nothing is read
  // and `end` stays at the start.
  if (*end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Stores one option's value. False, with `error` set, for a bad value.
bool ApplyOption(const std::string& name, const std::string& value, Invocation* in,
                 std::string* error) {
  long long number = 0;
  if (name == "--plugin") {
    in->plugin = value;
  } else if (name == "--site") {
    in->site = value;
  } else if (name == "--http") {
    in->http = true;
  } else if (name == "--connect-to") {
    size_t colons = 0;
    // At least three colons, not exactly three, since an IPv6 address brings its own:
    // "a:443:[::1]:8443" has five.
    for (char c : value) colons += c == ':' ? 1 : 0;
    if (colons < 3) {
      *error = "--connect-to takes HOST:PORT:ADDR:PORT, not \"" + value + "\"";
      return false;
    }
    in->connect_to.push_back(value);
  } else if (name == "--timeout") {
    // The upper bound is one day; it also lets the cast below keep the value where long has 32
    // bits.
    if (!ParseInteger(value, 1, 86400, &number)) {
      *error = "--timeout takes a whole number of seconds from 1 to 86400, not \"" + value + "\"";
      return false;
    }
    in->timeout_seconds = static_cast<long>(number);
  } else if (name == "--user-agent") {
    in->user_agent = value;
  } else if (name == "--host-version") {
    if (!ParseInteger(value, INT32_MIN, INT32_MAX, &number)) {
      *error = "--host-version takes a whole number, not \"" + value + "\"";
      return false;
    }
    in->host_version = static_cast<int32_t>(number);
  } else if (name == "--options") {
    in->options_file = value;
  } else if (name == "--answers") {
    in->answers_file = value;
  } else if (name == "--yes") {
    in->yes = true;
  } else if (name == "--debug") {
    in->debug = true;
  } else if (name == "--work-dir") {
    in->work_dir = value;
  } else if (name == "--keep") {
    in->keep = true;
  } else if (name == "--complete") {
    in->complete_file = value;
  } else if (name == "--verbose") {
    in->verbose = true;
  }
  // --help, -h and --version match no branch and end here as success; ParseCommandLine acts on
  // them.
  return true;
}

bool ReadSubcommand(const std::string& word, Command* command) {
  const struct {
    const char* word;
    Command command;
  } kSubcommands[] = {{"resolve", Command::kResolve},
                      {"complete", Command::kComplete},
                      {"options", Command::kOptions},
                      {"about", Command::kAbout},
                      {"help", Command::kHelp}};
  for (const auto& entry : kSubcommands) {
    if (word == entry.word) {
      *command = entry.command;
      return true;
    }
  }
  return false;
}

// Which options the command line held, for the checks that need all of it.
struct Seen {
  // Presence is recorded apart from the values, because these cannot show it: --timeout with the
  // default number leaves the Invocation as it was.
  bool complete = false;
  bool http_only = false;  // --connect-to, --timeout or --user-agent
};

// What is wrong with the command line as a whole; "" when nothing is.
std::string CombinationProblem(const Invocation& in, const Seen& seen) {
  const size_t count = in.arguments.size();
  const bool resolve = in.command == Command::kResolve;
  // The first problem found is the one reported, so the order sets the message: `resolve
  // --complete FILE` without a link hears of the missing LINK.
  if (resolve && count == 0) return "resolve needs at least one LINK";
  if (resolve && seen.complete && count != 1) return "resolve --complete takes exactly one LINK";
  if (in.command == Command::kComplete && count != 3) return "complete needs LINK KEY SAVED-FILE";
  if ((in.command == Command::kOptions || in.command == Command::kAbout) && count != 0) {
    return "unexpected argument " + in.arguments[0];
  }
  if (seen.complete && !resolve) return "--complete belongs to resolve";
  // Comes before the clash with --site, so a build without HTTP does not send the user off to drop
  // --site for an option that cannot work.
  if (in.http && !HttpAvailable()) return "--http is not available in this build (no libcurl)";
  if (in.http && !in.site.empty()) return "--site and --http exclude each other";
  if (!in.http && seen.http_only) return "--connect-to, --timeout and --user-agent need --http";
  return std::string();
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, Invocation* in, std::string* error) {
  *in = Invocation();
  bool has_subcommand = false;
  Seen seen;
  bool help = false;
  bool version = false;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // Only the first "--" is a switch; a later one is an ordinary word. Behind it, arguments may
    // begin with '-', and a subcommand not yet read is still taken from the next word.
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      if (has_subcommand) {
        in->arguments.push_back(argument);
      } else if (ReadSubcommand(argument, &in->command)) {
        has_subcommand = true;
      } else {
        *error = "unknown subcommand " + argument;
        return false;
      }
      continue;
    }
    // --name=value as well as --name value.
    std::string value;
    const size_t equals = argument.find('=');
    // The split is at the first '=', so --user-agent=a=b gives "a=b". Single-dash words are not
    // split: -h=x is looked up whole and is unknown.
    const bool inline_value = argument.compare(0, 2, "--") == 0 && equals != std::string::npos;
    if (inline_value) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
    }
    const OptionSpec* spec = FindOption(argument);
    if (spec == nullptr) {
      *error = "unknown option " + argument;
      return false;
    }
    if (spec->takes_value && !inline_value) {
      if (i + 1 >= argc) {
        *error = argument + " needs a value";
        return false;
      }
      // The next word is taken whatever it looks like, which lets --host-version -5 work; ++i
      // keeps the loop from reading it again.
      value = argv[++i];
    } else if (!spec->takes_value && inline_value) {
      *error = argument + " takes no value";
      return false;
    }
    // Only noted here: the loop goes on, so a bad option after --help is still a usage error.
    if (argument == "--help" || argument == "-h") help = true;
    if (argument == "--version") version = true;
    if (argument == "--complete") seen.complete = true;
    if (argument == "--connect-to" || argument == "--timeout" || argument == "--user-agent") {
      seen.http_only = true;
    }
    if (!ApplyOption(argument, value, in, error)) return false;
  }
  // Ahead of the checks below, so `resolve --help` needs no LINK. With both options, help wins.
  // The word `help` sets only the command and does go through CombinationProblem.
  if (help || version) {
    in->command = help ? Command::kHelp : Command::kVersion;
    return true;
  }
  if (!has_subcommand) {
    *error = "no subcommand";
    return false;
  }
  *error = CombinationProblem(*in, seen);
  // On success `error` ends up empty; the return for --help and --version leaves it untouched.
  return error->empty();
}

std::string HelpText() { return kHelp; }

// Fixed at build time by whether TESSALY_HOST_HAVE_HTTP is defined; CombinationProblem relies on
// it to refuse --http.
bool HttpAvailable() {
#if defined(TESSALY_HOST_HAVE_HTTP)
  return true;
#else
  return false;
#endif
}

}  // namespace hostcli
