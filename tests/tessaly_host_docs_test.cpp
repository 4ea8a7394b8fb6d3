// The manual page's generator on a command line of the test's making: how a
// description becomes roff text (options in bold, backslashes and requests
// escaped, characters beyond ASCII named), and where a long line may break;
// the build's program that runs them, as a command line it cannot take ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tessaly_host/cli/command_line.h"
#include "tessaly_host/docs/generators.h"

namespace {

const hostcli::ManualSources kSources = {
    "2026-01-02", "# Read me\n\n### The Windows build\n\nUnzip it.\n\n## Next\n"};

// The page with one subcommand taking one option that `description` tells.
std::string PageDescribing(const std::string& description) {
  hostcli::OptionHelp option;
  option.names = {"-x", "--example"};
  option.description = description;
  hostcli::SubcommandHelp subcommand;
  subcommand.name = "resolve";
  subcommand.description = "resolves";
  subcommand.options = {option};
  hostcli::CommandLineHelp command_line;
  command_line.description = "the tool";
  command_line.subcommands = {subcommand};
  return hostcli::ManualPage(command_line, kSources);
}

// The lines after the option's tag, up to the next request.
std::string DescriptionLines(const std::string& page) {
  const std::string tag = ".TP\n\\fB\\-x\\fR, \\fB\\-\\-example\\fR\n";
  const size_t begin = page.find(tag);
  if (begin == std::string::npos) return "(no tag)";
  std::istringstream lines(page.substr(begin + tag.size()));
  std::string out;
  for (std::string line; std::getline(lines, line) && line.rfind(".", 0) != 0;) {
    out += line + "\n";
  }
  return out;
}

TEST(ManualPageTest, ADescriptionBecomesRoffTextWithTheOptionsItNamesInBold) {
  const std::string x70(70, 'x'), x75(75, 'x');
  const struct {
    const char* what;
    std::string description;
    std::string lines;
  } cases[] = {
      {"options in bold, their hyphens minus signs", "like --verbose or -v, not-this",
       "Like \\fB\\-\\-verbose\\fR or \\fB\\-v\\fR, not-this.\n"},
      {"after an apostrophe", "as '--verbose' says", "As '\\fB\\-\\-verbose\\fR' says.\n"},
      {"every byte an option's name may hold", "as (--max-size2Z) does",
       "As (\\fB\\-\\-max\\-size2Z\\fR) does.\n"},
      {"a backslash", "a\\b", "A\\eb.\n"},
      {"a dot first", ".dot", "\\&.dot.\n"},
      {"an apostrophe first", "'quoted'", "\\&'quoted'.\n"},
      {"beyond ASCII", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "Caf\\[u00E9] \\[u20AC] \\[u1F600].\n"},
      {"broken at the last blank before 80 bytes", x70 + " second part of it",
       "X" + x70.substr(1) + " second\npart of it.\n"},
      {"not before an apostrophe", x75 + " 'quoted' and more",
       "X" + x75.substr(1) + " 'quoted' and more.\n"},
      {"not before an apostrophe after the first byte", "a '" + x75 + x75,
       "A '" + x75 + x75 + ".\n"},
      {"not before a dot", x75 + " .dotted and more", "X" + x75.substr(1) + " .dotted and more.\n"},
      {"not before a blank", x70 + " word  .dot and more",
       "X" + x70.substr(1) + "\nword  .dot and more.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    EXPECT_EQ(DescriptionLines(PageDescribing(entry.description)), entry.lines);
  }
}

// The synopsis: a line per subcommand, [OPTIONS] where it takes any, its
// arguments in italics (an optional one's brackets not), then the tool's own
// options.
TEST(ManualPageTest, TheSynopsisHasALinePerSubcommandThenTheToolsOwnOptions) {
  hostcli::OptionHelp example;
  example.names = {"-x", "--example"};
  hostcli::OptionHelp version;
  version.names = {"-V", "--version"};
  hostcli::SubcommandHelp resolve;
  resolve.name = "resolve";
  resolve.arguments = {"LINK..."};
  resolve.options = {example};
  hostcli::SubcommandHelp help;
  help.name = "help";
  help.arguments = {"[SUBCOMMAND]"};
  hostcli::CommandLineHelp command_line;
  command_line.options = {version};
  command_line.subcommands = {resolve, help};
  const std::string page = hostcli::ManualPage(command_line, kSources);
  EXPECT_NE(page.find(".SH SYNOPSIS\n"
                      "\\fBtessaly\\-host resolve\\fR [\\fIOPTIONS\\fR] \\fILINK...\\fR\n.br\n"
                      "\\fBtessaly\\-host help\\fR [\\fISUBCOMMAND\\fR]\n.br\n"
                      "\\fBtessaly\\-host\\fR \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
                      ".SH DESCRIPTION\n"),
            std::string::npos)
      << page.substr(0, 600);
}

// The read-me's section on the Windows build as the page's paragraphs: text
// (also one indented by less than an example), bulleted items with the lines
// under them, examples as they are, the options named in bold.
TEST(ManualPageTest, TheWindowsBuildSectionComesFromTheReadMe) {
  const hostcli::ManualSources sources = {"2026-01-02",
                                          "# Read me\n\n### The Windows build\n\n"
                                          "  Unzip `tessaly.zip`,\nthen run it.\n\n"
                                          "- with --http\n  and more\n- .dot\n\n"
                                          "    run.exe --http C:\\x\n    .bat\n    'q\n\nAfter.\n"
                                          "## Next\n\nNot this.\n"};
  const std::string page = hostcli::ManualPage(hostcli::CommandLineHelp{}, sources);
  const size_t begin = page.find(".SH THE WINDOWS BUILD\n");
  ASSERT_NE(begin, std::string::npos);
  EXPECT_EQ(page.substr(begin, page.find(".SH SEE ALSO\n") - begin),
            ".SH THE WINDOWS BUILD\n"
            "Unzip tessaly.zip, then run it.\n"
            ".IP \\(bu 2\nwith \\fB\\-\\-http\\fR and more\n"
            ".IP \\(bu 2\n\\&.dot\n"
            ".PP\n.RS 4\n.nf\nrun.exe \\-\\-http C:\\ex\n\\&.bat\n\\&'q\n.fi\n.RE\n"
            ".PP\nAfter.\n");
  EXPECT_EQ(page.rfind(".\\\" Made by the build from tessaly-host's option definitions.\n.TH ", 0),
            0u);
}

// The program's standard error and exit status, as the shell that ran it
// prints them.
struct Ended {
  int status;
  std::string err;
};

Ended RunDocs(const std::vector<std::string>& arguments) {
  std::string command = TESSALY_DOCS_PROGRAM;
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  std::FILE* pipe = popen((command + " 2>&1 >/dev/null; echo $?").c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string printed;
  char block[4096];
  for (size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) {
    printed.append(block, got);
  }
  pclose(pipe);
  const size_t last = printed.rfind('\n', printed.size() - 2);
  const size_t status_at = last == std::string::npos ? 0 : last + 1;
  return {std::stoi(printed.substr(status_at)), printed.substr(0, status_at)};
}

TEST(DocsProgramTest, ACommandLineItCannotTakeEndsWithItsUsageOrWhatFailed) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tessaly-docs-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "out").string(), missing = (dir / "missing.md").string();
  const std::string usage =
      "usage: tessaly-host-docs completion|zsh|fish FILE\n"
      "       tessaly-host-docs manual FILE DATE README\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {{}, 2, usage},
      {{"completion"}, 2, usage},
      {{"fish", out, "more"}, 2, usage},
      {{"other", out}, 2, usage},
      {{"manual", out, "2026-01-02"}, 2, usage},
      {{"zsh", out, "2026-01-02", "README.md"}, 2, usage},
      {{"manual", out, "2026-01-02", missing},
       1,
       "tessaly-host-docs: cannot read " + missing + "\n"},
      {{"completion", (dir / "no" / "f").string()},
       1,
       "tessaly-host-docs: cannot write " + (dir / "no" / "f").string() + "\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(::testing::PrintToString(entry.arguments));
    const Ended ended = RunDocs(entry.arguments);
    EXPECT_EQ(ended.status, entry.status);
    EXPECT_EQ(ended.err, entry.err);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  std::filesystem::remove_all(dir);
}

}  // namespace
