#include "tessaly_host/store/ini_file.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/host_platform.h"
#include "reference_host/reference_host.h"
#include "tessaly_host/kit/strings.h"
#include "tessaly_host/store/file_output.h"

namespace hostcli {

namespace {

namespace fs = std::filesystem;

// A section, key or value with blanks at either end, which the reader trims.
bool HasOuterBlanks(const std::string& text) { return TrimBlanks(text).size() != text.size(); }

// A value as the reader gets it from what follows "=" (blanks after it
// already skipped): blanks at the end dropped, then one pair of double quotes
// around it.
std::string ReadValue(const std::string& text) {
  std::string value(TrimBlanks(text));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// A value as written, so that ReadValue gives it back: in double quotes
// when it has blanks at either end, or is itself in double quotes.
std::string WrittenValue(const std::string& value) {
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  return quoted || HasOuterBlanks(value) ? "\"" + value + "\"" : value;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != text.npos; }

// Why `section`, `key` and `value` cannot be written; "" when they can.
std::string Unwritable(const std::string& section, const std::string& key,
                       const std::string& value) {
  if (section.empty() || HasLineBreak(section) || section.find(']') != section.npos ||
      HasOuterBlanks(section)) {
    return "the section name \"" + section + "\" cannot be kept in an INI file";
  }
  if (key.empty() || HasLineBreak(key) || key.find('=') != key.npos || HasOuterBlanks(key) ||
      key[0] == '[' || key[0] == ';' || key[0] == '#') {
    return "the key \"" + key + "\" cannot be kept in an INI file";
  }
  if (HasLineBreak(value)) {
    return "the value of " + section + "/" + key +
           " has a line break, which an INI file cannot keep";
  }
  return std::string();
}

// One line of an INI text, split into its body and its line end ("\n",
// "\r\n", or "" for a last line without one; a lone CR before the end
// belongs to the line end, as the reader drops it).
struct TextLine {
  std::string body;
  std::string end;
};

std::vector<TextLine> SplitLines(std::string_view text) {
  std::vector<TextLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    const size_t stop = newline == std::string::npos ? text.size() : newline + 1;
    TextLine line;
    line.body = std::string(text.substr(start, stop - start));
    start = stop;
    if (!line.body.empty() && line.body.back() == '\n') {
      line.body.pop_back();
      line.end = "\n";
    }
    if (!line.body.empty() && line.body.back() == '\r') {
      line.body.pop_back();
      line.end.insert(0, "\r");
    }
    lines.push_back(line);
  }
  return lines;
}

// What a line is to the reader.
struct LineMeaning {
  enum Kind { kSkipped, kSection, kKey } kind = kSkipped;
  std::string section;     // kSection: its name; kKey: the section it is in
  std::string key;         // kKey
  size_t value_start = 0;  // kKey: where the value starts in the body
};

// The meaning of every line. False, with `error` naming the line, as ParseIni.
bool ReadMeanings(const std::vector<TextLine>& lines, std::vector<LineMeaning>* meanings,
                  std::string* error) {
  std::string section;
  bool in_section = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i].body;
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    LineMeaning meaning;
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') {
      meanings->push_back(meaning);
      continue;
    }
    if (trimmed[0] == '[') {
      section = trimmed.back() == ']' ? TrimBlanks(trimmed.substr(1, trimmed.size() - 2)) : "";
      if (section.empty()) {
        *error = where + "a section needs a name between [ and ]";
        return false;
      }
      in_section = true;
      meaning.kind = LineMeaning::kSection;
      meaning.section = section;
      meanings->push_back(meaning);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      *error = where + "neither [section] nor key=value";
      return false;
    }
    if (!in_section) {
      *error = where + "a key before the first [section]";
      return false;
    }
    meaning.kind = LineMeaning::kKey;
    meaning.section = section;
    meaning.key = TrimBlanks(std::string_view(line).substr(0, equals));
    meaning.value_start = line.find_first_not_of(" \t", equals + 1);
    if (meaning.value_start == std::string::npos) meaning.value_start = line.size();
    if (meaning.key.empty()) {
      *error = where + "a value without a key";
      return false;
    }
    meanings->push_back(meaning);
  }
  return true;
}

// Ends the last line of `out`, if it has no line end, before a line is added
// after it: a lone CR there (which the reader dropped) gets its LF, as
// another line end after it would make it part of the line.
void EndLastLine(std::string* out, const std::string& line_end) {
  if (out->empty() || out->back() == '\n') return;
  *out += out->back() == '\r' ? std::string("\n") : line_end;
}

}  // namespace

bool ParseIni(const std::string& text, OptionMap* options, std::string* error) {
  const std::vector<TextLine> lines = SplitLines(WithoutByteOrderMark(text));
  std::vector<LineMeaning> meanings;
  if (!ReadMeanings(lines, &meanings, error)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (meanings[i].kind != LineMeaning::kKey) continue;
    (*options)[{meanings[i].section, meanings[i].key}] =
        ReadValue(lines[i].body.substr(meanings[i].value_start));
  }
  return true;
}

bool UpdateIni(const std::string& text, const OptionMap& changes, std::string* updated,
               std::string* error) {
  for (const auto& change : changes) {
    const std::string problem = Unwritable(change.first.first, change.first.second, change.second);
    if (!problem.empty()) {
      *error = problem;
      return false;
    }
  }
  const std::string_view body = WithoutByteOrderMark(text);
  std::vector<TextLine> lines = SplitLines(body);
  std::vector<LineMeaning> meanings;
  if (!ReadMeanings(lines, &meanings, error)) return false;
  const std::string line_end =
      !lines.empty() && lines[0].end.size() == 2 ? std::string("\r\n") : std::string("\n");

  // Where each key counts, and the last line of each section's last block;
  // names in any case, as the reader matches them.
  std::map<std::pair<std::string, std::string>, size_t, refhost::OptionKeyLess> key_lines;
  std::map<std::string, size_t, refhost::ProfileNameLess> section_ends;
  for (size_t i = 0; i < meanings.size(); ++i) {
    if (meanings[i].kind == LineMeaning::kSkipped) continue;
    section_ends[meanings[i].section] = i;
    if (meanings[i].kind == LineMeaning::kKey) {
      key_lines[{meanings[i].section, meanings[i].key}] = i;
    }
  }
  // The key lines added, by the line they follow; and by the new section.
  std::map<size_t, std::string> added_after;
  std::map<std::string, std::string, refhost::ProfileNameLess> new_sections;
  for (const auto& change : changes) {
    const std::string& section = change.first.first;
    const std::string value = WrittenValue(change.second);
    const std::string line = change.first.second + "=" + value + line_end;
    const auto known = key_lines.find(change.first);
    if (known != key_lines.end()) {
      TextLine& kept = lines[known->second];
      kept.body = kept.body.substr(0, meanings[known->second].value_start) + value;
    } else if (section_ends.count(section) != 0) {
      added_after[section_ends[section]] += line;
    } else {
      new_sections[section] += line;
    }
  }

  std::string out;  // after the byte order mark, which is put back at the end
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].body + lines[i].end;
    const auto added = added_after.find(i);
    if (added == added_after.end()) continue;
    EndLastLine(&out, line_end);
    out += added->second;
  }
  for (const auto& section : new_sections) {
    EndLastLine(&out, line_end);
    if (!out.empty()) out += line_end;
    out += "[" + section.first + "]" + line_end + section.second;
  }
  *updated = text.substr(0, text.size() - body.size()) + out;
  return true;
}

bool ReadIniFile(const std::string& path, OptionMap* options, std::string* error) {
  std::error_code status;
  if (!fs::exists(fs::u8path(path), status) && !status) return true;
  std::string text;
  std::string problem;
  if (!refhost::ReadInputFile(path, &text, &problem)) {
    *error = path + ": cannot read the options file: " + problem;
    return false;
  }
  if (!ParseIni(text, options, &problem)) {
    *error = path + ": " + problem;
    return false;
  }
  return true;
}

bool WriteIniFile(const std::string& path, const OptionMap& changes, MissingFolder folder,
                  std::string* error) {
  const fs::path target = FollowLinks(fs::u8path(path));
  std::error_code status;
  const bool exists = fs::exists(target, status);
  std::string text;
  std::string problem;
  if (exists && !refhost::ReadInputFile(target.string(), &text, &problem)) {
    *error = path + ": cannot read the options file again: " + problem;
    return false;
  }
  std::string updated;
  if (!UpdateIni(text, changes, &updated, &problem)) {
    *error = path + ": not saved: " + problem;
    return false;
  }
  return ReplaceFile(path, updated, "the options file", platform::kRightsKept, folder, error);
}

std::string DefaultOptionsPath() {
  const fs::path leaf = fs::path("tessaly-host") / "options.ini";
#if defined(_WIN32)
  const char* app_data = std::getenv("APPDATA");
  if (app_data != nullptr && *app_data != '\0') return (fs::u8path(app_data) / leaf).string();
#else
  // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && fs::path(config_home).is_absolute()) {
    return (fs::path(config_home) / leaf).string();
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return (fs::path(home) / ".config" / leaf).string();
#endif
  return std::string();
}

}  // namespace hostcli
