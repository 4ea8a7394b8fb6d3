#include "tessaly_host/docs/generators.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/version.h"
#include "tessaly_host/cli/help_text.h"
#include "tessaly_host/docs/generator_kit.h"

namespace hostcli {

namespace {

constexpr char kProgram[] = "tessaly-host";

// A byte that may stand right before an option named in a text.
bool StartsWord(const std::string& text, size_t at) {
  return at == 0 || text[at - 1] == ' ' || text[at - 1] == '(' || text[at - 1] == '\'';
}

bool IsOptionByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// `text` as roff text: backslashes escaped, the options it names (--http,
// -v) in bold with their hyphens as minus signs, so that they can be copied
// from the page and searched for.
std::string Roff(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const bool option_starts =
        c == '-' && StartsWord(text, at) && at + 1 < text.size() &&
        (text[at + 1] == '-' || (text[at + 1] >= 'a' && text[at + 1] <= 'z'));
    if (option_starts) {
      out += "\\fB";
      while (at < text.size() && IsOptionByte(text[at])) {
        out += text[at] == '-' ? "\\-" : std::string(1, text[at]);
        ++at;
      }
      out += "\\fR";
      continue;
    }
    out += c == '\\' ? std::string("\\e") : std::string(1, c);
    ++at;
  }
  // A line that begins with a dot or an apostrophe would be a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string Bold(const std::string& text) {
  std::string out = "\\fB";
  for (char c : text) {
    out += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
  }
  return out + "\\fR";
}

std::string Italic(const std::string& text) { return "\\fI" + text + "\\fR"; }

// A description as a sentence of the page: capital first, full stop last.
std::string Sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// "[SUBCOMMAND]" as [\fISUBCOMMAND\fR]: the brackets are no part of the name.
std::string Arguments(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& argument : arguments) {
    const bool optional = argument.size() > 2 && argument.front() == '[' && argument.back() == ']';
    out += " " + (optional ? "[" + Italic(argument.substr(1, argument.size() - 2)) + "]"
                           : Italic(argument));
  }
  return out;
}

std::string OptionTag(const OptionHelp& option) {
  std::string tag;
  for (const std::string& name : option.names) tag += (tag.empty() ? "" : ", ") + Bold(name);
  return option.value.empty() ? tag : tag + " " + Italic(option.value);
}

// Paragraphs and lists of one section; the first paragraph needs no .PP.
std::string Blocks(const std::vector<HelpBlock>& blocks, bool first_needs_paragraph) {
  std::string out;
  bool needs_paragraph = first_needs_paragraph;
  for (const HelpBlock& block : blocks) {
    if (block.rows.empty()) {
      out += (needs_paragraph ? ".PP\n" : "") + Roff(block.text) + "\n";
    } else {
      for (const HelpRow& row : block.rows) {
        out += ".TP\n" + Bold(row.term) + "\n" + Roff(Sentence(row.text)) + "\n";
      }
    }
    needs_paragraph = true;
  }
  return out;
}

// One option of the page: its names and value, what it needs and does.
std::string OptionItem(const OptionHelp& option) {
  std::string description = option.description;
  for (const std::string& needed : option.needs) {
    description = "with " + needed + ": " + description;
  }
  return ".TP\n" + OptionTag(option) + "\n" + Roff(Sentence(description)) + "\n";
}

// The options, in groups of those that the same subcommands take.
std::string OptionGroups(const CommandLineHelp& command_line) {
  std::vector<std::string> taking_any;  // the subcommands that take options
  for (const SubcommandHelp& sub : command_line.subcommands) {
    if (!sub.options.empty()) taking_any.push_back(sub.name);
  }
  const std::vector<SharedOption> options = OptionsOnce(command_line);
  std::vector<std::vector<std::string>> groups;  // by the subcommands taking them, in order
  for (const SharedOption& shared : options) {
    if (std::find(groups.begin(), groups.end(), shared.subcommands) == groups.end()) {
      groups.push_back(shared.subcommands);
    }
  }
  std::string out;
  for (const std::vector<std::string>& group : groups) {
    out += ".SS " + (group == taking_any ? std::string("Every subcommand") : Joined(group, ", ")) +
           "\n";
    for (const SharedOption& shared : options) {
      if (shared.subcommands == group) out += OptionItem(shared.option);
    }
  }
  return out;
}

}  // namespace

std::string ManualPage(const CommandLineHelp& command_line) {
  std::string page = ".\\\" Made by the build from tessaly-host's option definitions.\n";
  page +=
      ".TH " + Upper(kProgram) + " 1 \"\" \"tessaly_com " TESSALY_VERSION "\" \"User Commands\"\n";
  page += ".SH NAME\n" + Bold(kProgram) + " \\- " + Roff(kManualSummary) + "\n";

  page += ".SH SYNOPSIS\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    page += Bold(std::string(kProgram) + " " + sub.name);
    if (!sub.options.empty()) page += " [" + Italic("OPTIONS") + "]";
    page += Arguments(sub.arguments) + "\n.br\n";
  }
  std::vector<std::string> own = {Bold("--help")};
  for (const OptionHelp& option : command_line.options) own.push_back(Bold(option.names.back()));
  page += Bold(kProgram) + " " + Joined(own, " | ") + "\n";

  page += ".SH DESCRIPTION\n" + Roff(command_line.description) + "\n";
  page += Blocks(ManualDescription(), true);

  page += ".SH SUBCOMMANDS\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    page += ".TP\n" + Bold(sub.name) + Arguments(sub.arguments) + "\n" +
            Roff(Sentence(sub.description)) + "\n";
  }

  page += ".SH OPTIONS\n" + Roff(kManualOptionsLead) + "\n" + OptionGroups(command_line);
  for (const HelpSection& section : HelpSections()) {
    if (!section.in_manual) continue;
    page += ".SH " + Upper(section.title) + "\n" + Blocks(section.blocks, false);
  }
  return page;
}

}  // namespace hostcli
