// The option store of tessaly-host on disk: an INI file with one section per
// plug-in name and one key=value line per option.
//
//   ; kept by hand
//   [tessaly_com]
//   DescFileName=%filename%.html
//
// The key and the value are read without the blanks around them, as INI
// readers do: "ForceLanguage = de-DE " gives de-DE. A value in double quotes
// loses one pair of them, so a value whose blanks at either end matter, or
// which is itself in double quotes, is written in double quotes and reads
// back unchanged. Blank lines and lines starting with ";" or "#" are skipped,
// and a UTF-8 byte order mark at the start. Sections and keys match in any
// case of their ASCII letters, as the host's profile matches them; of a key
// given twice the last one counts. Writing changes only the lines of the keys
// written, each keeping its spelling: comments, blank lines, a byte order
// mark, other sections and keys stay as they were.
#ifndef TESSALY_TESSALY_HOST_STORE_INI_FILE_H
#define TESSALY_TESSALY_HOST_STORE_INI_FILE_H

#include <string>

#include "reference_host/host_services.h"

#include "tessaly_host/store/file_output.h"

namespace hostcli {

// (section, key) -> value, as the reference host keeps its options.
using OptionMap = refhost::OptionMap;

// Reads `text` into `options`. False, with `error` naming the line, when a
// line is neither a section, a key=value line, a comment nor blank, or when a
// key comes before the first section.
bool ParseIni(const std::string& text, OptionMap* options, std::string* error);

// `text` with `changes` put in, as `updated`: a key that is there gets its new
// value on the line that counts, the rest of that line as it was; a new key
// goes at the end of its section's last block, a new section at the end.
// Line ends follow the text's own (CR LF when its first line has one). False,
// with `error` set, when `text` does not parse, or for a section, key or value
// that a reader would not get back unchanged (a line break anywhere, a "]"
// in a section, a "=" in a key, ...).
bool UpdateIni(const std::string& text, const OptionMap& changes, std::string* updated,
               std::string* error);

// Reads the file at `path`; a file that does not exist is an empty store.
// False, with `error` naming the file, when it cannot be read (a folder, a
// device, too large) or parsed.
bool ReadIniFile(const std::string& path, OptionMap* options, std::string* error);

// Puts `changes` into the file at `path` (UpdateIni on what it holds now)
// by ReplaceFile, which makes a missing folder only when `folder` says so
// (the default options file's). A symlink is followed and its target
// written, with the target's access rights, in one step.
bool WriteIniFile(const std::string& path, const OptionMap& changes, MissingFolder folder,
                  std::string* error);

// Where options live when no --options is given: tessaly-host/options.ini in
// the user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config; on
// Win32 %APPDATA%). "" when the environment names none.
std::string DefaultOptionsPath();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_STORE_INI_FILE_H
