/*
 * Builds two texts from one CommandLineHelp: a roff manual page and a bash completion script.
 * ManualPage writes its sections in a fixed order. Roff, Bold and Italic turn plain text into
 * escaped markup, and Blocks and OptionGroups lay it out as paragraphs and tagged lists.
 * BashCompletion walks the same subcommands and options but writes shell code, with KindOf
 * deciding what is offered after an option that takes a value. Nothing is shared between calls;
 * each text is put together in a local string and returned.
 */
#include "tessaly_host/manual.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "core/version.h"
#include "tessaly_host/help_text.h"

namespace hostcli {

namespace {

constexpr char kProgram[] = "tessaly-host";

// A byte that may stand right before an option named in a text.
bool StartsWord(const std::string& text, size_t at) {
  // The test for the start comes first, so that text[at - 1] is never read before the text. The
  // hyphen of "re-read" follows a letter and starts no option; the first one of "(--http" does.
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
    // The next character must be a hyphen or a lower-case letter, so a lone dash between blanks
    // and a number such as "-1" stay plain text.
    const bool option_starts =
        c == '-' && StartsWord(text, at) && at + 1 < text.size() &&
        (text[at + 1] == '-' || (text[at + 1] >= 'a' && text[at + 1] <= 'z'));
    if (option_starts) {
      out += "\\fB";
      // Runs at least once, as text[at] is the hyphen just tested, so the outer loop moves on. In
      // "--http, then" it stops at the comma, which is left for the plain branch.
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

// Unlike Roff, this escapes hyphens only and puts the whole text in bold, so it is for names and
// terms that hold no backslash.
std::string Bold(const std::string& text) {
  std::string out = "\\fB";
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out + "\\fR";
}

std::string Italic(const std::string& text) { return "\\fI" + text + "\\fR"; }

// A description as a sentence of the page: capital first, full stop last.
std::string Sentence(std::string text) {
  // Lower and upper case lie 32 apart in ASCII; other bytes stay as they are. "shows the page"
  // becomes "Shows the page.", and an empty text stays empty, without a full stop.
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
    // More than two characters are asked for, so a bare "[]" is taken as a name and the name cut
    // out below is never empty.
    const bool optional = argument.size() > 2 && argument.front() == '[' && argument.back() == ']';
    // Each argument brings its own leading blank, so the result can follow a name directly, and no
    // arguments add nothing.
    out += " " + (optional ? "[" + Italic(argument.substr(1, argument.size() - 2)) + "]"
                           : Italic(argument));
  }
  return out;
}

// Names "-o" and "--out" with the value "FILE" give "-o, --out FILE", the names in bold and the
// value in italics. An option without a value gets no trailing blank.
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
    // The rows decide the kind of block: with none it is a paragraph of its text, otherwise a
    // tagged list of its rows, and the block's text is not printed.
    if (block.rows.empty()) {
      out += (needs_paragraph ? ".PP\n" : "") + Roff(block.text) + "\n";
    } else {
      for (const HelpRow& row : block.rows) {
        out += ".TP\n" + Bold(row.term) + "\n" + Roff(Sentence(row.text)) + "\n";
      }
    }
    // After any block, a paragraph must be set apart with .PP, or roff would run it into the text
    // or the list item before it.
    needs_paragraph = true;
  }
  return out;
}

// The options, in groups of those that the same subcommands take.
std::string OptionGroups(const CommandLineHelp& command_line) {
  std::vector<std::string> taking_any;  // the subcommands that take options
  std::vector<std::string> order;       // each option's first name, in order
  std::map<std::string, std::pair<OptionHelp, std::vector<std::string>>> options;
  for (const SubcommandHelp& sub : command_line.subcommands) {
    if (!sub.options.empty()) taking_any.push_back(sub.name);
    for (const OptionHelp& option : sub.options) {
      // An option is known by its first name, so every option must have at least one.
      const std::string& key = option.names.front();
      // The first subcommand to list an option supplies its value and description; later ones only
      // add their names to it.
      if (options.count(key) == 0) {
        order.push_back(key);
        options[key].first = option;
      }
      options[key].second.push_back(sub.name);
    }
  }
  std::vector<std::vector<std::string>> groups;  // by the subcommands taking them, in order
  for (const std::string& key : order) {
    // Lists can be compared as they are, since all are filled in the order of the subcommands: two
    // options taken by the same ones have equal lists.
    if (std::find(groups.begin(), groups.end(), options[key].second) == groups.end()) {
      groups.push_back(options[key].second);
    }
  }
  std::string out;
  for (const std::vector<std::string>& group : groups) {
    std::string title;
    for (const std::string& name : group) title += (title.empty() ? "" : ", ") + name;
    // If "get" and "put" take options and "help" takes none, an option of both goes under "Every
    // subcommand", and one of "get" alone under "get".
    out += ".SS " + (group == taking_any ? std::string("Every subcommand") : title) + "\n";
    for (const std::string& key : order) {
      if (options[key].second != group) continue;
      const OptionHelp& option = options[key].first;
      std::string description = option.description;
      // Each need goes in front of those before it: needs "--a" and "--b" give "with --b: with
      // --a: ...". Sentence then capitalises the first "with", so this must come before it.
      for (const std::string& needed : option.needs) {
        description = "with " + needed + ": " + description;
      }
      out += ".TP\n" + OptionTag(option) + "\n" + Roff(Sentence(description)) + "\n";
    }
  }
  return out;
}

// How the completion treats the value an option takes, by the value's name.
enum class ValueKind { kNone, kFile, kFolder };
ValueKind KindOf(const std::string& value) {
  // Names are matched whole and by case. A value name not listed here gets no suggestions in the
  // completion, so a new name for a file or folder has to be added.
  static const std::pair<const char*, ValueKind> kinds[] = {
      {"PATH", ValueKind::kFile},       {"FILE", ValueKind::kFile},  {"MANIFEST", ValueKind::kFile},
      {"SAVED-FILE", ValueKind::kFile}, {"DIR", ValueKind::kFolder},
  };
  for (const auto& kind : kinds) {
    if (value == kind.first) return kind.second;
  }
  return ValueKind::kNone;
}

std::string Joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

}  // namespace

std::string ManualPage(const CommandLineHelp& command_line) {
  std::string page = ".\\\" Made by the build from tessaly-host's option definitions.\n";
  // The date field is left empty, so the page does not change with the day it is built.
  page +=
      ".TH " + Upper(kProgram) + " 1 \"\" \"tessaly_com " TESSALY_VERSION "\" \"User Commands\"\n";
  // The escaped hyphen between name and summary is the form that whatis and apropos look for in a
  // NAME section.
  page += ".SH NAME\n" + Bold(kProgram) + " \\- " + Roff(kManualSummary) + "\n";

  page += ".SH SYNOPSIS\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    // The .br after each form keeps it on a line of its own; roff would otherwise fill them all
    // into one paragraph.
    page += Bold(std::string(kProgram) + " " + sub.name);
    if (!sub.options.empty()) page += " [" + Italic("OPTIONS") + "]";
    page += Arguments(sub.arguments) + "\n.br\n";
  }
  std::vector<std::string> own = {Bold("--help")};
  // One spelling per option is enough here, the last of its names, so the list of names must not
  // be empty.
  for (const OptionHelp& option : command_line.options) own.push_back(Bold(option.names.back()));
  page += Bold(kProgram) + " " + Joined(own, " | ") + "\n";

  page += ".SH DESCRIPTION\n" + Roff(command_line.description) + "\n";
  // The description's text stands right before these blocks, so even the first paragraph needs its
  // .PP; the sections further down start right after .SH and pass false.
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

std::string BashCompletion(const CommandLineHelp& command_line) {
  std::vector<std::string> files, folders, others;  // the options that take a value
  std::vector<std::string> subcommands;
  for (const SubcommandHelp& sub : command_line.subcommands) {
    subcommands.push_back(sub.name);
    for (const OptionHelp& option : sub.options) {
      // An option without a value is left out of these lists, so the word after it is completed as
      // any other.
      if (option.value.empty()) continue;
      const ValueKind kind = KindOf(option.value);
      std::vector<std::string>* list = kind == ValueKind::kFile     ? &files
                                       : kind == ValueKind::kFolder ? &folders
                                                                    : &others;
      for (const std::string& name : option.names) {
        // Several subcommands may take the same option; its name is kept once per list, so the
        // case pattern does not repeat it.
        if (std::find(list->begin(), list->end(), name) == list->end()) list->push_back(name);
      }
    }
  }
  std::vector<std::string> first_words = subcommands;
  first_words.push_back("--help");
  for (const OptionHelp& option : command_line.options) {
    first_words.insert(first_words.end(), option.names.begin(), option.names.end());
  }

  // The script first looks at the word before the cursor: after an option that takes a value, the
  // value is completed and the function returns. Only then does it offer the subcommands (word 1)
  // or the words of the chosen subcommand.
  std::string script =
      "# bash completion for tessaly-host: subcommands, and the options each takes.\n"
      "# Made by the build from tessaly-host's option definitions.\n"
      "_tessaly_host() {\n"
      "  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  local subcommand=${COMP_WORDS[1]}\n"
      "  case $previous in\n";
  // Options of the third list take a value that cannot be guessed; their branch just returns, so
  // that no option is offered in the value's place.
  const std::pair<const std::vector<std::string>*, std::string> value_cases[] = {
      {&files, "      COMPREPLY=($(compgen -f -- \"$current\"))\n"},
      {&folders, "      COMPREPLY=($(compgen -d -- \"$current\"))\n"},
      {&others, ""},
  };
  for (const auto& value_case : value_cases) {
    // An empty list would give a branch without a pattern, which is a syntax error in bash and
    // would break the whole script.
    if (value_case.first->empty()) continue;
    script += "    " + Joined(*value_case.first, " | ") + ")\n" + value_case.second +
              "      return\n      ;;\n";
  }
  script +=
      "  esac\n"
      "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
      "    COMPREPLY=($(compgen -W \"" +
      Joined(first_words, " ") +
      "\" -- \"$current\"))\n"
      "    return\n"
      "  fi\n"
      "  local words\n"
      "  case $subcommand in\n";
  for (const SubcommandHelp& sub : command_line.subcommands) {
    // Starts with --help, so a subcommand without options still has a word to offer.
    std::vector<std::string> words = {"--help"};
    for (const OptionHelp& option : sub.options) {
      words.insert(words.end(), option.names.begin(), option.names.end());
    }
    const bool names_subcommand = std::find(sub.arguments.begin(), sub.arguments.end(),
                                            "[SUBCOMMAND]") != sub.arguments.end();
    // A subcommand that takes another's name is offered the other subcommands, at word 2 only.
    // Further on $words stays empty and nothing is offered.
    if (names_subcommand) {
      std::vector<std::string> others_than_this;
      for (const std::string& name : subcommands) {
        if (name != sub.name) others_than_this.push_back(name);
      }
      script += "    " + sub.name + ") [ \"$COMP_CWORD\" -eq 2 ] && words=\"" +
                Joined(others_than_this, " ") + "\" ;;\n";
    } else {
      script += "    " + sub.name + ") words=\"" + Joined(words, " ") + "\" ;;\n";
    }
  }
  // All branches meet in this one compgen, which keeps the words that begin with what has been
  // typed.
  script +=
      "  esac\n"
      "  COMPREPLY=($(compgen -W \"$words\" -- \"$current\"))\n"
      "}\n"
      "complete -F _tessaly_host tessaly-host\n";
  return script;
}

}  // namespace hostcli
