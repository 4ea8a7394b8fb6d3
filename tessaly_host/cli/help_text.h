// The prose of tessaly-host's help beside the options: the sections that
// `--help` shows below them, and what only the manual page has. The options
// themselves, with their descriptions, are defined once in cli_options.cpp;
// the build makes the manual page and the bash completion from both
// (tessaly-host-docs).
#ifndef TESSALY_TESSALY_HOST_CLI_HELP_TEXT_H
#define TESSALY_TESSALY_HOST_CLI_HELP_TEXT_H

#include <string>
#include <vector>

namespace hostcli {

// A row of a list: a term (an answer, an exit status) and what it means.
struct HelpRow {
  std::string term;
  std::string text;
};

// A paragraph, or a list when it has rows.
struct HelpBlock {
  std::string text;
  std::vector<HelpRow> rows;
};

struct HelpSection {
  std::string title;  // "Exit status"; "" for a note without a title
  std::vector<HelpBlock> blocks;
  // The helps that show it: "" the tool's own, else a subcommand's name.
  std::vector<std::string> shown_in;
  bool in_manual = true;
};

// The sections after the options, in order.
const std::vector<HelpSection>& HelpSections();

// The manual page's NAME line after the program's name, the paragraphs of
// its DESCRIPTION after the tool's description, and the lead of its OPTIONS.
extern const char kManualSummary[];
const std::vector<HelpBlock>& ManualDescription();
extern const char kManualOptionsLead[];

// The sections that the help of `help_name` ("" the tool's own, else a
// subcommand's) shows, as plain text, wrapped: CLI11's footer.
std::string HelpFooter(const std::string& help_name);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_CLI_HELP_TEXT_H
