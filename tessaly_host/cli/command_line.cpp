/*
 * Turns the program's argument words into an Invocation, using a CLI11 parser whose options write
 * straight into that structure. ParseCommandLine resets the Invocation, builds the parser, answers
 * `help` itself, moves leading options behind the subcommand and lets CLI11 parse; then it words
 * the errors for leftover arguments, sets the command and checks the combinations of options.
 * DescribeCommandLine builds the same parser without parsing and reads the definitions back as
 * data. The values that options and lambdas refer to live in the Invocation and the Parser, so
 * both must outlive the parse.
 */
#include "tessaly_host/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "headers/redact.h"
#include "tessaly_host/cli/help_text.h"
#include "tessaly_host/kit/strings.h"
#include "tessaly_host/net/connect_to.h"
#include "tessaly_host/net/fetch_policy.h"
#include "text/text.h"

namespace hostcli {

namespace {

namespace fs = std::filesystem;

constexpr char kDescription[] =
    "tessaly-host drives the tessaly_com plug-in from the command line, as the download "
    "manager would.";

// The headers --record keeps without their values, for its description.
std::string SecretHeaderList() {
  // The separator goes before each name: none for the first, " and " before the last, a comma
  // otherwise. Three names A, B and C give "A, B and C", two give "A and B"; a single name stands
  // alone because the test for the first comes first.
  std::string list;
  const size_t count = std::size(headers::kSecretHeaders);
  for (size_t i = 0; i < count; ++i) {
    list += i == 0 ? "" : i + 1 == count ? " and " : ", ";
    list += headers::kSecretHeaders[i];
  }
  return list;
}

// ---- The help of --http's options names what the build's fetcher does:
// libcurl natively, the system's WinHTTP in the Windows build. ----
#if defined(_WIN32)
constexpr char kHttpHelp[] = "pages from the network (WinHTTP)";
constexpr char kConnectToHelp[] =
    "connect to CONNECT-TO-HOST:CONNECT-TO-PORT for HOST:PORT (may be repeated); over TLS the "
    "server is told CONNECT-TO-HOST's name, and its certificate must name HOST";
constexpr char kCacertHelp[] =
    "trust exactly the certificates in FILE (PEM) instead of the system's store";
constexpr char kProxyHelp[] =
    "fetch through this proxy, HOST:PORT or http://HOST:PORT (default: the system's proxy "
    "setting)";
// Windows gives a new file its folder's access rights.
constexpr char kCookieJarHelp[] =
    "after the run, write every cookie held (given and received) into FILE, in the same "
    "format, with the access rights its folder gives";
#else
// Both branches must define the same five names, since the functions that add the options use them
// without a platform test.
constexpr char kHttpHelp[] = "pages from the network (libcurl)";
constexpr char kConnectToHelp[] =
    "connect to CONNECT-TO-HOST:CONNECT-TO-PORT for HOST:PORT (may be repeated)";
constexpr char kCacertHelp[] =
    "trust the certificates in FILE (PEM) instead of the system's; without it, "
    "SSL_CERT_FILE and SSL_CERT_DIR are used when set";
constexpr char kProxyHelp[] = "fetch through this proxy";
constexpr char kCookieJarHelp[] =
    "after the run, write every cookie held (given and received) into FILE, in the same format, "
    "readable by its owner only";
#endif

// Why --proxy cannot take `value`; "" when it can.
std::string ProxyProblem(const std::string& value) {
  // CLI::Validator puts the option's name before a text that is not empty, so the text reads on
  // from it: "--proxy: needs a proxy address".
  if (value.empty()) return "needs a proxy address";
#if defined(_WIN32)
  const size_t scheme_end = value.find("://");
  const std::string scheme =
      text::LowerAscii(scheme_end == std::string::npos ? "" : value.substr(0, scheme_end));
  if (!scheme.empty() && scheme != "http") {
    return "cannot be a " + scheme +
           ":// proxy in the Windows build: WinHTTP reaches proxies over plain HTTP only "
           "(HOST:PORT or http://HOST:PORT)";
  }
#endif
  return std::string();
}

// A whole decimal number in [low, high], as the kit reads it, of at most 12
// characters: the bound the options have always had, so that a value padded
// with zeros beyond it is refused as before.
bool ParseInteger(const std::string& text, long long low, long long high, long long* value) {
  // The length is tested first, so ReadWholeNumber is not asked about a longer text:
  // "000000000005", twelve characters, goes on to it, while thirteen characters are refused
  // whatever their value.
  return text.size() <= 12 && ReadWholeNumber(text, low, high, value);
}

// A whole number of seconds for a time limit, into `*seconds`, or the
// option's usage error.
void ReadSeconds(const std::string& option, const std::string& value, long* seconds) {
  long long number = 0;
  // The upper bound is one day in seconds, which fits a 32-bit long, so the cast below loses
  // nothing. Zero is refused. `*seconds` is written only after the check, so a refused value
  // leaves the earlier limit in place; the throw ends the parse and ParseCommandLine turns it into
  // its error text.
  if (!ParseInteger(value, 1, 86400, &number)) {
    throw CLI::ValidationError(
        option, "takes a whole number of seconds from 1 to 86400, not \"" + value + "\"");
  }
  *seconds = static_cast<long>(number);
}

// Why `path` cannot name a file to write; "" when it can.
std::string WritableFileProblem(const std::string& path) {
  std::error_code status;
  if (path.empty()) return "needs a file name";
  // The error_code overload does not throw, and a path that does not exist is no directory, so a
  // new file's name passes. The trailing slash is refused even when no such folder exists yet:
  // "out/" fails, "out" passes unless it is a folder. back() needs the test for an empty path
  // above.
  if (path.back() == '/' || fs::is_directory(fs::u8path(path), status)) {
    return "is a folder, not a file";
  }
  return std::string();
}

// Why `folder` cannot take a recording; "" when it is missing or empty.
std::string RecordFolderProblem(const std::string& folder) {
  std::error_code status;
  const fs::path path = fs::u8path(folder);  // the texts are UTF-8, Windows' too
  if (!fs::exists(path, status)) return std::string();
  if (!fs::is_directory(path, status)) return "is not a folder";
  // A folder that cannot be listed sets `status` and is refused as well, like one with files in
  // it.
  if (!fs::is_empty(path, status) || status) return "is not empty: record into a new folder";
  return std::string();
}

// The options each subcommand takes, in groups; one Invocation holds them.
void AddModuleOptions(CLI::App* sub, Invocation* in) {
  // CLI11 keeps a reference to the field, so `in` must stay where it is until the parse is over. A
  // subcommand that adds this group gets option objects of its own that write to the same fields.
  sub->add_option("--plugin", in->plugin,
                  "the plug-in module (default: the one that came with this program)")
      ->type_name("PATH");
  sub->add_option_function<std::string>(
         "--host-version",
         [in](const std::string& value) {
           long long number = 0;
           // The bounds are those of int32_t, so the cast below cannot change the number:
           // 2147483647 is stored as it is, 2147483648 is refused.
           if (!ParseInteger(value, INT32_MIN, INT32_MAX, &number)) {
             throw CLI::ValidationError("--host-version",
                                        "takes a whole number, not \"" + value + "\"");
           }
           in->host_version = static_cast<int32_t>(number);
         },
         "the version the host reports (default " + std::to_string(refhost::kDefaultHostVersion) +
             ")")
      ->type_name("N");
  CLI::Option* verbose =
      sub->add_flag("-v,--verbose", in->verbose,
                    "also show the registration line, the host log, every fetch (address, HTTP "
                    "status, size, final address) and every file written, on standard error");
  sub->add_flag("-q,--quiet", in->quiet,
                "only errors on standard error, and what waits for an answer (forms, message "
                "boxes): no progress line, no notes on retries")
      ->excludes(verbose);
  sub->add_flag("--yes", in->yes, "answer message boxes with OK without waiting");
}

void AddFormOptions(CLI::App* sub, Invocation* in) {
  sub->add_option("--options", in->options_file,
                  "the options file (default: $XDG_CONFIG_HOME/tessaly-host/options.ini, else "
                  "~/.config/tessaly-host/options.ini; on Windows "
                  "%APPDATA%\\tessaly-host\\options.ini)")
      ->type_name("FILE");
  sub->add_option("--answers", in->answers_file,
                  "answers to the plug-in's forms from FILE, not from standard input")
      ->type_name("FILE");
}

// Where the pages come from: the fixture site, or the network and the
// servers it is to reach; the --http flag, which the network's options need.
CLI::Option* AddPageSourceOptions(CLI::App* sub, Invocation* in) {
  // Made first, because --site excludes it and --connect-to needs it; it is returned so that
  // AddFetchLimitOptions and AddFetchOptions can tie their options to the same flag. The pointer
  // belongs to `sub`, so each subcommand must pass on its own flag, not another's.
  CLI::Option* const http = sub->add_flag("--http", in->http, kHttpHelp);
  sub->add_option("--site", in->site,
                  "pages from this fixture site: its manifest, or a browser's capture (an HTTP "
                  "Archive, told by its first byte \"{\"); default: the bundled site")
      ->type_name("MANIFEST|HAR")
      ->excludes(http);
  sub->add_option_function<std::vector<std::string>>(
         "--connect-to",
         [in](const std::vector<std::string>& values) {
           // The callback gets the values of all --connect-to options together, in the order
           // given. Rules are added one by one, so when the third of three is bad, the first two
           // are already in `in->connect_to` as the exception ends the parse.
           for (const std::string& value : values) {
             ConnectToRule rule;
             std::string problem;
             if (!ParseConnectTo(value, &rule, &problem)) {
               throw CLI::ValidationError("--connect-to", problem);
             }
             in->connect_to.push_back(rule);
           }
         },
         kConnectToHelp)
      ->type_name("HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT")
      // One value each time, so that a LINK after it stays a link.
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false)
      ->needs(http);
  return http;
}

// How long a fetch may take and how often one that may pass is tried again.
void AddFetchLimitOptions(CLI::App* sub, Invocation* in, CLI::Option* http) {
  sub->add_option_function<std::string>(
         "--timeout",
         [in](const std::string& value) { ReadSeconds("--timeout", value, &in->timeout_seconds); },
         "the most one page may take (default " + std::to_string(kDefaultTimeoutSeconds) + ")")
      ->type_name("SECONDS")
      ->needs(http);
  sub->add_option_function<std::string>(
         "--connect-timeout",
         [in](const std::string& value) {
           ReadSeconds("--connect-timeout", value, &in->connect_timeout_seconds);
         },
         "the most the connection to a server may take (default " +
             std::to_string(kDefaultConnectTimeoutSeconds) + ")")
      ->type_name("SECONDS")
      ->needs(http);
  sub->add_option_function<std::string>(
         "--retry",
         [in](const std::string& value) {
           long long number = 0;
           // Zero is allowed here, unlike for the time limits: the number counts the tries after
           // the first one.
           if (!ParseInteger(value, 0, kMaxRetries, &number)) {
             throw CLI::ValidationError("--retry", "takes a whole number from 0 to " +
                                                       std::to_string(kMaxRetries) + ", not \"" +
                                                       value + "\"");
           }
           in->retries = static_cast<int>(number);
         },
         "try a fetch that may pass (no connection, name not found, timeout, HTTP 408, 429 or "
         "5xx) up to N times more, waiting 1, 2, 4, ... seconds (at most " +
             std::to_string(kMaxRetryWaitSeconds) +
             ") or what the server's Retry-After asks (at most " +
             std::to_string(kMaxRetryAfterSeconds) + ") (default 0)")
      ->type_name("N")
      ->needs(http);
}

// What a fetch sends and keeps, whom it trusts, the way it goes and how it is
// shown.
void AddFetchOptions(CLI::App* sub, Invocation* in, CLI::Option* http) {
  sub->add_option("--cookies", in->cookies_file,
                  "send the cookies of FILE (the cookies.txt format that browsers export) from "
                  "the first fetch on")
      ->type_name("FILE")
      ->needs(http);
  // The validator runs during the parse, so a folder given by mistake is a usage error and not a
  // failure at the end of the run. Its two empty strings are its description and name; CLI11
  // appends a validator's description to the option's type name, which must stay exactly "FILE"
  // for KindOfValue.
  sub->add_option("--cookie-jar", in->cookie_jar, kCookieJarHelp)
      ->type_name("FILE")
      ->check(CLI::Validator(WritableFileProblem, "", ""))
      ->needs(http);
  sub->add_option("--user-agent", in->user_agent,
                  std::string("the User-Agent sent (default ") + kDefaultUserAgent + ")")
      ->type_name("TEXT")
      ->needs(http);
  // ExistingFile's own description is blanked in a copy: CLI11 would otherwise report the type as
  // "FILE:FILE", which KindOfValue does not list and would class as plain text.
  sub->add_option("--cacert", in->cacert, kCacertHelp)
      ->check(CLI::ExistingFile.description(""))
      ->type_name("FILE")
      ->needs(http);
  sub->add_flag("--insecure", in->insecure, "do not check the server's certificate")->needs(http);
  // The one option of this group that is accepted without --http.
  sub->add_flag("--no-progress", in->no_progress,
                "no progress line for a slow fetch (one is shown on a terminal otherwise)");
  sub->add_option("--proxy", in->proxy, kProxyHelp)
      ->type_name("URL")
      ->check(CLI::Validator(ProxyProblem, "", ""))
      ->needs(http);
}

void AddJsonOption(CLI::App* sub, Invocation* in) {
  sub->add_flag("--json", in->json,
                "one JSON object per link on standard output instead of the result lines");
}

// What the run writes besides the result lines, and its work folder.
void AddOutputOptions(CLI::App* sub, Invocation* in) {
  sub->add_option("--record", in->record_dir,
                  "write every page fetched (text, final address, headers) into DIR, missing or "
                  "empty, as a fixture site that --site DIR/manifest.txt replays, the values of " +
                      SecretHeaderList() + " replaced by " + headers::kRedacted)
      ->type_name("DIR")
      ->check(CLI::Validator(RecordFolderProblem, "", ""));
  AddJsonOption(sub, in);
  sub->add_flag("--debug", in->debug,
                "the plug-in's debug mode: verbose log, page dumps (with several links, each "
                "link's dumps in a folder of its own, named after its position and id)");
  sub->add_option("--work-dir", in->work_dir,
                  "the plug-in's work folder, kept (default: a temporary one, removed at the end)")
      ->type_name("DIR");
  sub->add_flag("--keep", in->keep, "keep the temporary work folder and show its path");
}

// The options of the subcommands that fetch pages, in the order the help
// shows them.
void AddPageOptions(CLI::App* sub, Invocation* in) {
  // The --http flag must exist before the two groups that need it. The order of these calls is
  // also the order of the options in DescribeCommandLine.
  CLI::Option* const http = AddPageSourceOptions(sub, in);
  AddFetchLimitOptions(sub, in, http);
  AddFetchOptions(sub, in, http);
  AddOutputOptions(sub, in);
}

// The CLI11 application, pointers to the subcommands it owns, and storage for values that are not
// bound to Invocation directly. Options hold references to these strings, so a Parser is passed by
// pointer and must not move once BuildParser has run. The link, key and saved name of `complete`
// are separate strings because each is a required argument of its own; ParseCommandLine joins them
// into `arguments` afterwards.
struct Parser {
  CLI::App app{kDescription, "tessaly-host"};
  CLI::App* resolve = nullptr;
  CLI::App* diagnose = nullptr;
  CLI::App* check = nullptr;
  CLI::App* complete = nullptr;
  CLI::App* options = nullptr;
  CLI::App* about = nullptr;
  CLI::App* help = nullptr;
  std::string complete_link, complete_key, complete_saved;
  std::string help_topic;  // read before the parser sees it (ReadHelpRequest)
  bool version = false;
};

// resolve and diagnose: links from files too, after those of the command line.
void AddLinkListOption(CLI::App* sub, Invocation* in) {
  // Each -a takes exactly one word, and the list grows with each use: `-a one -a two LINK` gives
  // batch_files {one, two} and leaves LINK as an argument. Without allow_extra_args(false) a list
  // option could go on taking the words that follow.
  sub->add_option("-a,--batch-file", in->batch_files,
                  "then the links of FILE, one a line (blank lines and lines starting with # "
                  "or ; skipped); - for standard input (may be repeated)")
      ->type_name("FILE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
}

// Defines the whole command line once for both ParseCommandLine and DescribeCommandLine, so a new
// option shows up in the parse and in the description together. A mistake in the definitions makes
// CLI11 throw, which ParseCommandLine reports through its std::exception handler.
void BuildParser(Parser* parser, Invocation* in) {
  CLI::App& app = parser->app;
  // CLI11 reads /x as an option on Windows; here a word that starts with "/"
  // is a path, as natively. Set before the subcommands, which copy it.
  app.allow_windows_style_options(false);
  // Words nobody takes are collected and not thrown as CLI11's own error; ParseCommandLine reads
  // them with remaining() and ExtraProblem words the message.
  app.allow_extras();
  app.add_flag("--version", parser->version, "show the version and the features built in");

  parser->resolve = app.add_subcommand(
      "resolve",
      "resolve each link and print the result lines the host receives, those of the "
      "list library included");
  // Not marked required, since --batch-file alone is enough; CombinationProblem refuses a line
  // with neither.
  parser->resolve->add_option("LINK", in->arguments, "a link the host hands to the plug-in");
  AddLinkListOption(parser->resolve, in);
  AddModuleOptions(parser->resolve, in);
  AddFormOptions(parser->resolve, in);
  AddPageOptions(parser->resolve, in);
  parser->resolve
      ->add_option("--complete", in->complete_file,
                   "then report the download of the first file the link gave as finished, "
                   "saved as SAVED-FILE")
      ->type_name("SAVED-FILE")
      ->check(CLI::Validator(WritableFileProblem, "", ""));

  parser->diagnose = app.add_subcommand(
      "diagnose",
      "resolve each link as resolve does, then show on each page fetched every marker the "
      "plug-in looks for, found or missing with its nearest near-miss, and where the request "
      "stopped and why");
  parser->diagnose->add_option("LINK", in->arguments, "a link the host hands to the plug-in");
  AddLinkListOption(parser->diagnose, in);
  AddModuleOptions(parser->diagnose, in);
  AddFormOptions(parser->diagnose, in);
  AddPageOptions(parser->diagnose, in);

  parser->check = app.add_subcommand(
      "check",
      "run each link against a recording and against the pages given, and name what changed "
      "between the two: the outcome, the result lines, each marker's state, count and place, "
      "the languages and files the pages offer");
  parser->check
      ->add_option("--against", in->against,
                   "the recording to compare with: the manifest of a fixture site that --record "
                   "wrote, or a browser's capture")
      ->type_name("RECORDING")
      ->required();
  parser->check->add_option("LINK", in->arguments,
                            "a link to check (default: every details-page link of the recording)");
  AddLinkListOption(parser->check, in);
  AddModuleOptions(parser->check, in);
  AddFormOptions(parser->check, in);
  {
    // check takes the fetch groups but not AddOutputOptions, so --record, --debug, --work-dir and
    // --keep are no options of it and end up in ExtraProblem.
    CLI::Option* const http = AddPageSourceOptions(parser->check, in);
    AddFetchLimitOptions(parser->check, in, http);
    AddFetchOptions(parser->check, in, http);
  }
  AddJsonOption(parser->check, in);

  parser->complete = app.add_subcommand(
      "complete",
      "resolve LINK, then report its download as finished (DoneLink LINK, DoneKey KEY, saved "
      "as SAVED-FILE), writing the files the plug-in asks for");
  parser->complete->add_option("LINK", parser->complete_link, "the link")->required();
  parser->complete->add_option("KEY", parser->complete_key, "the download's key")->required();
  parser->complete->add_option("SAVED-FILE", parser->complete_saved, "where it was saved")
      ->required()
      ->check(CLI::Validator(WritableFileProblem, "", ""));
  AddModuleOptions(parser->complete, in);
  AddFormOptions(parser->complete, in);
  AddPageOptions(parser->complete, in);

  parser->options =
      app.add_subcommand("options", "show the plug-in's settings form and keep what is answered");
  AddModuleOptions(parser->options, in);
  AddFormOptions(parser->options, in);

  parser->about = app.add_subcommand("about", "show the plug-in's About box");
  AddModuleOptions(parser->about, in);

  parser->help = app.add_subcommand("help", "show the options of a subcommand");
  parser->help->add_option("SUBCOMMAND", parser->help_topic, "the subcommand");

  app.footer(HelpFooter(""));
  // get_subcommands({}) passes an empty filter and gives every subcommand defined, whereas
  // get_subcommands() without an argument gives those met in the parse. The loop must follow the
  // last add_subcommand, or a later one would get no footer.
  for (CLI::App* sub : app.get_subcommands({})) {
    sub->allow_extras();
    sub->footer(HelpFooter(sub->get_name()));
  }
}

// The option named by `word` (--name or --name=value) in any subcommand; null
// when none takes it.
const CLI::Option* KnownOption(Parser* parser, const std::string& word) {
  // `--timeout=5` is looked up as `--timeout`. The callers pass only words that start with "-", so
  // a positional name such as LINK is not matched.
  const std::string name = word.substr(0, word.find('='));
  for (CLI::App* sub : parser->app.get_subcommands({})) {
    for (const CLI::Option* option : sub->get_options()) {
      if (option->check_name(name)) return option;
    }
  }
  return nullptr;
}

// Options written before the subcommand ("tessaly-host -v resolve LINK")
// moved behind it, where the subcommand's own checks then see them. Anything
// else before the subcommand stays where it is, for the usual errors.
std::vector<std::string> SubcommandFirst(int argc, char** argv, Parser* parser) {
  // For `tessaly-host --timeout 5 resolve LINK`, `leading` collects {--timeout, 5}, `at` stops on
  // resolve, and the result is {tessaly-host, resolve, --timeout, 5, LINK}. Each early return
  // hands back the words as they came.
  std::vector<std::string> words(argv, argv + argc);
  std::vector<std::string> leading;
  size_t at = 1;
  while (at < words.size() && words[at].size() > 1 && words[at][0] == '-' && words[at] != "--") {
    const CLI::Option* option = KnownOption(parser, words[at]);
    if (option == nullptr) return words;
    // The first subcommand that knows the name decides whether a value follows. This holds for the
    // others because options they share come from the same Add functions; one name defined in two
    // shapes would be split wrongly here. A value in the same word, as in --timeout=5, means one
    // word only.
    const bool takes_value =
        option->get_items_expected_min() > 0 && words[at].find('=') == std::string::npos;
    const size_t taken = takes_value ? 2 : 1;
    if (at + taken > words.size()) return words;
    leading.insert(leading.end(), words.begin() + static_cast<std::ptrdiff_t>(at),
                   words.begin() + static_cast<std::ptrdiff_t>(at + taken));
    at += taken;
  }
  if (leading.empty() || at >= words.size()) return words;
  bool is_subcommand = false;
  for (CLI::App* sub : parser->app.get_subcommands({})) {
    // help is left out, so `-v help` keeps its order, and ExtraProblem then answers that -v goes
    // after the subcommand.
    is_subcommand = is_subcommand || (sub != parser->help && sub->get_name() == words[at]);
  }
  if (!is_subcommand) return words;
  std::vector<std::string> reordered = {words[0], words[at]};
  reordered.insert(reordered.end(), leading.begin(), leading.end());
  reordered.insert(reordered.end(), words.begin() + static_cast<std::ptrdiff_t>(at + 1),
                   words.end());
  return reordered;
}

// What is wrong with an argument nobody took; "" when it can be let pass.
std::string ExtraProblem(Parser* parser, CLI::App* sub, const std::string& word) {
  if (word == "--") return std::string();  // the end of the options
  // A lone "-" and the empty word count as arguments, not options.
  if (word.size() < 2 || word[0] != '-') {
    if (sub == nullptr) return "unknown subcommand " + word;
    return sub->get_name() + " takes no argument " + word;
  }
  // An option is judged by whether a subcommand defines it and whether one was chosen: `--jsn` is
  // unknown, `-v` without a subcommand is misplaced, and `about --timeout=5` gives "--timeout does
  // not apply to about".
  if (KnownOption(parser, word) == nullptr)
    return "unknown option " + word.substr(0, word.find('='));
  if (sub == nullptr) {
    return word.substr(0, word.find('=')) + " goes after the subcommand";
  }
  return word.substr(0, word.find('=')) + " does not apply to " + sub->get_name();
}

// The checks that need the whole command line; "" when all is well.
std::string CombinationProblem(const Invocation& in) {
  // resolve and diagnose take the same links; check too, but needs none.
  const bool resolve = in.command == Command::kResolve || in.command == Command::kDiagnose;
  const bool check = in.command == Command::kCheck;
  if (resolve && in.arguments.empty() && in.batch_files.empty()) {
    return "LINK is required (or --batch-file FILE)";
  }
  // complete's LINK KEY SAVED-FILE: only the link must not be empty here.
  const size_t links =
      resolve || check ? in.arguments.size() : std::min<size_t>(in.arguments.size(), 1);
  // `complete` fills `arguments` with three entries, so `links` is 1 and KEY and SAVED-FILE are
  // not looked at; for options and about it is 0.
  for (size_t i = 0; i < links; ++i) {
    if (in.arguments[i].empty()) {
      // Numbered only for a list of links: {"a", ""} gives "LINK 2 is empty". The test for resolve
      // or check keeps complete's three entries from turning its one link into "LINK 1".
      return (resolve || check) && in.arguments.size() > 1
                 ? "LINK " + std::to_string(i + 1) + " is empty"
                 : std::string("LINK is empty");
    }
  }
  if (resolve && !in.complete_file.empty() &&
      (in.arguments.size() != 1 || !in.batch_files.empty())) {
    return "resolve --complete takes exactly one LINK, and no --batch-file";
  }
  // Standard input can be read to its end only once, so a second "-" is refused; named files may
  // repeat.
  size_t from_standard_input = 0;
  for (const std::string& file : in.batch_files) from_standard_input += file == "-" ? 1 : 0;
  if (from_standard_input > 1) return "--batch-file - may be given once";
  // The option is defined even in a build without a fetcher, so the refusal comes from here and
  // not as an unknown option.
  if (in.http && !HttpAvailable()) return "--http is not available in this build (no libcurl)";
  return std::string();
}

// `help [SUBCOMMAND]`, read before the parser sees it: the parser would take
// a subcommand's name as that subcommand.
bool ReadHelpRequest(int argc, char** argv, Parser* parser, Invocation* in, std::string* error) {
  // The caller has seen argv[1] as `help`, so argc is at least 2 and argv[2] is the topic when
  // argc is 3. No topic and an empty one both give the general help; `help help` ends in the error
  // below, as the loop passes over the help subcommand.
  in->command = Command::kHelp;
  if (argc > 3) {
    *error = "help takes one SUBCOMMAND";
    return false;
  }
  const std::string topic = argc == 3 ? argv[2] : "";
  if (topic.empty()) {
    in->help_text = parser->app.help();
    return true;
  }
  for (CLI::App* sub : parser->app.get_subcommands({})) {
    if (sub->get_name() == topic && sub != parser->help) {
      in->help_text = sub->help("tessaly-host");
      return true;
    }
  }
  *error = "no subcommand " + topic + " to help with";
  return false;
}

// The subcommand the parser is in, for the pointer to its help.
std::string HelpPointer(Parser* parser) {
  // Without a filter this lists the subcommands the parse has met; it is empty when the error came
  // before one, and the pointer then names the general help.
  for (CLI::App* sub : parser->app.get_subcommands()) {
    return " (see tessaly-host help " + sub->get_name() + ")";
  }
  return " (see tessaly-host help)";
}

// What a value named `value` ("FILE", "DIR") in the definitions above is.
ValueKind KindOfValue(const std::string& value) {
  // These texts must match the type_name strings and argument names above letter by letter; one
  // that is not listed, and the empty one of a flag, falls to kText. A new option that takes a
  // file under another name needs a row here.
  static const std::pair<const char*, ValueKind> kinds[] = {
      {"PATH", ValueKind::kFile},
      {"FILE", ValueKind::kFile},
      {"MANIFEST|HAR", ValueKind::kFile},
      {"SAVED-FILE", ValueKind::kFile},
      {"RECORDING", ValueKind::kFile},
      {"DIR", ValueKind::kFolder},
      {"SUBCOMMAND", ValueKind::kSubcommand},
  };
  for (const auto& kind : kinds) {
    if (value == kind.first) return kind.second;
  }
  return ValueKind::kText;
}

OptionHelp DescribeOption(const CLI::Option& option) {
  OptionHelp help;
  for (const std::string& name : option.get_snames()) help.names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) help.names.push_back("--" + name);
  if (option.get_items_expected_max() > 0) help.value = option.get_type_name();
  help.kind = KindOfValue(help.value);
  help.description = option.get_description();
  for (const CLI::Option* needed : option.get_needs()) help.needs.push_back(needed->get_name());
  return help;
}

// A positional argument as a synopsis names it: "LINK...", "[SUBCOMMAND]".
std::string DescribeArgument(const CLI::Option& option) {
  // `check` takes several links and requires none, so its LINK becomes "[LINK...]"; `complete`
  // requires exactly one, so it stays "LINK".
  const bool repeated = option.get_items_expected_max() > 1;
  const std::string word = option.get_name() + (repeated ? "..." : "");
  return option.get_required() ? word : "[" + word + "]";
}

}  // namespace

CommandLineHelp DescribeCommandLine() {
  // The options need fields to refer to; as nothing is parsed, these keep their defaults.
  Invocation unused;
  Parser parser;
  BuildParser(&parser, &unused);
  CommandLineHelp help;
  help.description = parser.app.get_description();
  for (const CLI::Option* option : parser.app.get_options()) {
    if (option != parser.app.get_help_ptr()) help.options.push_back(DescribeOption(*option));
  }
  for (const CLI::App* sub : parser.app.get_subcommands({})) {
    SubcommandHelp described;
    described.name = sub->get_name();
    described.description = sub->get_description();
    for (const CLI::Option* option : sub->get_options()) {
      if (option == sub->get_help_ptr()) continue;
      if (option->nonpositional()) {
        described.options.push_back(DescribeOption(*option));
      } else {
        // The two lists grow together, so an index in one belongs to the same index in the other.
        // The kind comes from the bare name, not from the synopsis form "[LINK...]".
        described.arguments.push_back(DescribeArgument(*option));
        described.argument_kinds.push_back(KindOfValue(option->get_name()));
      }
    }
    help.subcommands.push_back(described);
  }
  return help;
}

// True means `in` holds a command to carry out, help and version included; false means `error`
// holds the message. Since options write into `in` as they are parsed, a false return can leave it
// partly filled, and it must not be used then.
bool ParseCommandLine(int argc, char** argv, Invocation* in, std::string* error) {
  *in = Invocation();
  Parser parser;
  try {
    BuildParser(&parser, in);
    if (argc >= 2 && std::string(argv[1]) == "help") {
      if (ReadHelpRequest(argc, argv, &parser, in, error)) return true;
      *error += " (see tessaly-host help)";
      return false;
    }
    std::vector<std::string> words = SubcommandFirst(argc, argv, &parser);
    // CLI11 takes the words after the program's name in reverse order.
    std::reverse(words.begin() + 1, words.end());
    // The reversal leaves the program's name at the front, and it goes here: {tessaly-host,
    // resolve, -v, LINK} ends as {LINK, -v, resolve}, which CLI11 reads from the back.
    words.erase(words.begin());
    parser.app.parse(words);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, and ParseError from std::exception, so the handlers
    // must stand in this order; otherwise --help would be reported as an error. App::help() passes
    // on to a subcommand that was met, so `resolve --help` shows resolve's options.
    in->command = Command::kHelp;
    in->help_text = parser.app.help();
    return true;
  } catch (const CLI::ParseError& failure) {
    *error = failure.what() + HelpPointer(&parser);
    return false;
  } catch (const std::exception& failure) {
    *error = failure.what();
    return false;
  }

  CLI::App* chosen = nullptr;
  for (CLI::App* sub : parser.app.get_subcommands()) chosen = sub;
  // Leftovers at the top level are judged before those of the subcommand, and both before
  // --version, so `--version nonsense` is an error. A "--" gives an empty problem and is passed
  // over.
  for (const std::string& word : parser.app.remaining()) {
    *error = ExtraProblem(&parser, nullptr, word);
    if (!error->empty()) {
      *error += " (see tessaly-host help)";
      return false;
    }
  }
  if (chosen != nullptr) {
    for (const std::string& word : chosen->remaining()) {
      *error = ExtraProblem(&parser, chosen, word);
      if (!error->empty()) {
        *error += HelpPointer(&parser);
        return false;
      }
    }
  }
  // Tested before the missing subcommand, since --version needs none.
  if (parser.version) {
    in->command = Command::kVersion;
    return true;
  }
  if (chosen == nullptr) {
    *error = "no subcommand (see tessaly-host help)";
    return false;
  }
  if (chosen == parser.resolve) in->command = Command::kResolve;
  if (chosen == parser.diagnose) in->command = Command::kDiagnose;
  if (chosen == parser.check) in->command = Command::kCheck;
  if (chosen == parser.options) in->command = Command::kOptions;
  if (chosen == parser.about) in->command = Command::kAbout;
  if (chosen == parser.complete) {
    in->command = Command::kComplete;
    // The order matters: CombinationProblem takes the first entry as the link.
    in->arguments = {parser.complete_link, parser.complete_key, parser.complete_saved};
  }
  *error = CombinationProblem(*in);
  if (!error->empty()) *error += HelpPointer(&parser);
  return error->empty();
}

bool HttpAvailable() {
#if defined(TESSALY_HOST_HAVE_HTTP)
  return true;
#else
  return false;
#endif
}

}  // namespace hostcli
