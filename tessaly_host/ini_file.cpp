/*
 * Turns the option map into INI text and back, and moves that text to and from disk. ReadIniFile
 * loads a whole file and hands it to ParseIni; WriteIniFile has FormatIni build the whole text
 * before it touches the disk, so an option that cannot be written leaves the old file alone.
 * Unwritable refuses what ParseIni would read differently, so the two have to change together.
 * Problems come back as text, to which the file functions add the path.
 */
#include "tessaly_host/ini_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>

namespace hostcli {

namespace {

namespace fs = std::filesystem;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != text.npos; }

// A section or key that the reader would trim or read as something else.
bool HasOuterBlanks(const std::string& text) { return !text.empty() && Trimmed(text) != text; }

// Why `section`, `key` and `value` cannot be written; "" when they can.
std::string Unwritable(const std::string& section, const std::string& key,
                       const std::string& value) {
  // The reader trims section names and ends them at a bracket, so outer blanks or a "]" are
  // refused.
  if (section.empty() || HasLineBreak(section) || section.find(']') != section.npos ||
      HasOuterBlanks(section)) {
    return "the section name \"" + section + "\" cannot be kept in an INI file";
  }
  // Each test matches a step of ParseIni: the key "a=b" with value "c" would read back as key "a"
  // with value "b=c", and a key starting with ";" would be skipped as a comment.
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

}  // namespace

// Adds to what the map already holds: a repeated key takes its last value, and a section may
// appear again. After a failure, the entries of earlier lines stay in the map.
bool ParseIni(const std::string& text, OptionMap* options, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  std::string section;
  bool in_section = false;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Files with CRLF line ends leave one "\r" here, which would otherwise become part of the
    // value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    if (trimmed[0] == '[') {
      // "[ a ]" gives "a". A lone "[" does not end in "]", and "[]" leaves nothing between, so
      // both fail below.
      section = trimmed.back() == ']' ? Trimmed(trimmed.substr(1, trimmed.size() - 2)) : "";
      if (section.empty()) {
        *error = "line " + std::to_string(number) + ": a section needs a name between [ and ]";
        return false;
      }
      in_section = true;
      continue;
    }
    // Searched in the untrimmed line to keep the blanks of the value: " k = v " gives the key "k"
    // and the value " v ".
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      *error = "line " + std::to_string(number) + ": neither [section] nor key=value";
      return false;
    }
    if (!in_section) {
      *error = "line " + std::to_string(number) + ": a key before the first [section]";
      return false;
    }
    const std::string key = Trimmed(line.substr(0, equals));
    if (key.empty()) {
      *error = "line " + std::to_string(number) + ": a value without a key";
      return false;
    }
    (*options)[{section, key}] = line.substr(equals + 1);
  }
  return true;
}

bool FormatIni(const OptionMap& options, std::string* text, std::string* error) {
  std::string out;
  // Points into a key of the map, which stays put while the loop runs.
  const std::string* section = nullptr;
  for (const auto& entry : options) {
    const std::string problem = Unwritable(entry.first.first, entry.first.second, entry.second);
    if (!problem.empty()) {
      *error = problem;
      return false;
    }
    // The map sorts by section first, so the entries of a section are neighbours and its header is
    // written once.
    if (section == nullptr || *section != entry.first.first) {
      if (section != nullptr) out += "\n";
      section = &entry.first.first;
      out += "[" + *section + "]\n";
    }
    out += entry.first.second + "=" + entry.second + "\n";
  }
  *text = out;
  return true;
}

bool ReadIniFile(const std::string& path, OptionMap* options, std::string* error) {
  std::error_code status;
  // Only a file known to be absent counts as an empty store, and the map is then left as it was.
  // If the check itself fails, the open below decides.
  if (!fs::exists(path, status) && !status) return true;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": cannot read the options file";
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    *error = path + ": cannot read the options file";
    return false;
  }
  std::string problem;
  if (!ParseIni(text, options, &problem)) {
    *error = path + ": " + problem;
    return false;
  }
  return true;
}

bool WriteIniFile(const std::string& path, const OptionMap& options, std::string* error) {
  std::string text;
  std::string problem;
  if (!FormatIni(options, &text, &problem)) {
    *error = path + ": not saved: " + problem;
    return false;
  }
  const fs::path target(path);
  std::error_code status;
  // A bare file name has no folder to make. A failure here is not reported at once; without the
  // folder, the temporary file cannot be opened and the check after writing catches it.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), status);
  // Beside the target, so that the rename stays on one file system.
  std::random_device seed;
  // The random suffix makes it unlikely that two runs saving at once share a temporary file.
  const fs::path temporary = target.string() + ".tmp-" + std::to_string(seed());
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    // Tested after close, which flushes the buffer, so that a late write error such as a full disk
    // counts; a failed open shows here as well.
    if (file.fail()) {
      fs::remove(temporary, status);
      *error = path + ": cannot write the options file";
      return false;
    }
  }
  fs::rename(temporary, target, status);
  if (status) {
    // A second code, so that the removal does not overwrite the reason reported below.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    *error = path + ": cannot replace the options file: " + status.message();
    return false;
  }
  return true;
}

std::string DefaultOptionsPath() {
  const fs::path leaf = fs::path("tessaly-host") / "options.ini";
#if defined(_WIN32)
  const char* app_data = std::getenv("APPDATA");
  if (app_data != nullptr && *app_data != '\0') return (fs::path(app_data) / leaf).string();
#else
  // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // An empty value is not an absolute path either, so it also falls through to HOME.
  if (config_home != nullptr && fs::path(config_home).is_absolute()) {
    return (fs::path(config_home) / leaf).string();
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return (fs::path(home) / ".config" / leaf).string();
#endif
  return std::string();
}

}  // namespace hostcli
