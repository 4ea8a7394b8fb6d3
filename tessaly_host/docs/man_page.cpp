#include "tessaly_host/docs/generators.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/version.h"
#include "tessaly_host/cli/help_text.h"
#include "tessaly_host/docs/generator_kit.h"

namespace hostcli {

namespace {

constexpr char kProgram[] = "tessaly-host";
// SEE ALSO's pointer to the read-me.
constexpr char kReadmePointer[] =
    "README.md among tessaly_com's sources: a walk through the tool, the sample links the "
    "bundled site holds, and how to build and test it.";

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

// Markdown's `code` as plain text: the page bolds the options it names.
std::string WithoutBackticks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '`') out += c;
  }
  return out;
}

// A line of an example, as it is: backslashes escaped, no request.
std::string Literal(const std::string& line) {
  std::string out;
  for (char c : line) out += c == '\\' ? std::string("\\e") : c == '-' ? "\\-" : std::string(1, c);
  return out.empty() || out[0] == '.' || out[0] == '\'' ? "\\&" + out : out;
}

// The read-me's Markdown as the page's paragraphs: text, bulleted items (a
// "- " line and the lines indented under it), examples (indented by four).
std::string FromMarkdown(const std::string& markdown) {
  std::string out, block;
  bool item = false;
  const auto flush = [&]() {
    if (!block.empty())
      out += (item ? ".IP \\(bu 2\n" : ".PP\n") + Roff(WithoutBackticks(block)) + "\n";
    block.clear();
  };
  std::istringstream lines(markdown);
  bool in_example = false;
  for (std::string line; std::getline(lines, line);) {
    const bool example = line.rfind("    ", 0) == 0;
    if (example) {
      if (!in_example) {
        flush();
        out += ".PP\n.RS 4\n.nf\n";
        in_example = true;
      }
      out += Literal(line.substr(4)) + "\n";
      continue;
    }
    if (in_example) {
      out += ".fi\n.RE\n";
      in_example = false;
    }
    if (line.empty()) {
      flush();
    } else if (line.rfind("- ", 0) == 0) {
      flush();
      item = true;
      block = line.substr(2);
    } else {
      if (block.empty()) item = item && line.rfind("  ", 0) == 0;
      const size_t text = line.find_first_not_of(' ');
      block += (block.empty() ? "" : " ") + line.substr(text);
    }
  }
  flush();
  if (in_example) out += ".fi\n.RE\n";
  // The section's heading begins its first paragraph.
  return out.rfind(".PP\n", 0) == 0 ? out.substr(4) : out;
}

// `page` in ASCII: each character beyond it (UTF-8) as roff's \[uXXXX].
std::string AsciiOnly(const std::string& page) {
  std::string out;
  for (size_t at = 0; at < page.size();) {
    const unsigned char lead = static_cast<unsigned char>(page[at]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (length == 1 || at + length > page.size()) {
      out += page[at++];
      continue;
    }
    unsigned long code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      code = (code << 6) | (static_cast<unsigned char>(page[at + i]) & 0x3F);
    }
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\[u%04lX]", code);
    out += escape;
    at += length;
  }
  return out;
}

// `page` with its text lines broken at blanks to at most 80 bytes where a
// blank allows it, as man(7) sources are kept; roff joins them again. A
// line may not begin with a blank, a dot or an apostrophe.
std::string Wrapped(const std::string& page) {
  constexpr size_t kWidth = 80;
  std::string out;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    while (line.size() > kWidth && line[0] != '.') {
      size_t cut = line.rfind(' ', kWidth);
      while (cut != std::string::npos && cut > 0 &&
             (cut + 1 >= line.size() || line[cut + 1] == '.' || line[cut + 1] == '\'' ||
              line[cut + 1] == ' ')) {
        cut = line.rfind(' ', cut - 1);
      }
      if (cut == std::string::npos || cut == 0) break;
      out += line.substr(0, cut) + "\n";
      line = line.substr(cut + 1);
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::string WindowsBuildSection(const std::string& readme) {
  const std::string heading = "\n### The Windows build\n";
  const size_t begin = readme.find(heading);
  if (begin == std::string::npos) return std::string();
  const size_t text = begin + heading.size();
  const size_t end = readme.find("\n#", text);
  return readme.substr(text, end == std::string::npos ? std::string::npos : end + 1 - text);
}

std::string ManualPage(const CommandLineHelp& command_line, const ManualSources& sources) {
  const std::string windows_build = WindowsBuildSection(sources.readme);
  if (windows_build.empty()) {
    throw std::runtime_error("the read-me has no section \"The Windows build\"");
  }
  std::string page = ".\\\" Made by the build from tessaly-host's option definitions.\n";
  page += ".TH " + Upper(kProgram) + " 1 " + sources.date +
          " \"tessaly_com " TESSALY_VERSION "\" \"User Commands\"\n";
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
  page += ".SH THE WINDOWS BUILD\n" + FromMarkdown(windows_build);
  page += ".SH SEE ALSO\n.BR curl (1),\n" + Roff(kReadmePointer) + "\n";
  return Wrapped(AsciiOnly(page));
}

}  // namespace hostcli
