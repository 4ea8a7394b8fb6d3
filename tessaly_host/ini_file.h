// The option store of tessaly-host on disk: an INI file with one section per
// plug-in name and one key=value line per option.
//
//   [tessaly_com]
//   DescFileName=%filename%.html
//
// A value is everything after the first "=", blanks included, so what is
// written reads back unchanged. Blank lines and lines starting with ";" or "#"
// are skipped; the key is read without blanks around it. The file is written
// whole, sections and keys in sorted order, comments not kept.
#ifndef TESSALY_TESSALY_HOST_INI_FILE_H
#define TESSALY_TESSALY_HOST_INI_FILE_H

#include <map>
#include <string>
#include <utility>

namespace hostcli {

// (section, key) -> value, as the reference host keeps its options.
using OptionMap = std::map<std::pair<std::string, std::string>, std::string>;

// Reads `text` into `options`. False, with `error` naming the line, when a
// line is neither a section, a key=value line, a comment nor blank, or when a
// key comes before the first section.
bool ParseIni(const std::string& text, OptionMap* options, std::string* error);

// The file text for `options`. False, with `error` set, for a section, key or
// value that a reader would not get back unchanged (a line break anywhere, a
// "]" in a section, a "=" in a key, ...).
bool FormatIni(const OptionMap& options, std::string* text, std::string* error);

// Reads the file at `path`; a file that does not exist is an empty store.
// False, with `error` naming the file, when it cannot be read or parsed.
bool ReadIniFile(const std::string& path, OptionMap* options, std::string* error);

// Replaces the file at `path` with `options`, making its folder if needed.
// Written to a temporary file beside it and renamed over it, so that the file
// is either the old one or the new one, never half of either.
bool WriteIniFile(const std::string& path, const OptionMap& options, std::string* error);

// Where options live when no --options is given: tessaly-host/options.ini in
// the user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config; on
// Win32 %APPDATA%). "" when the environment names none.
std::string DefaultOptionsPath();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_INI_FILE_H
