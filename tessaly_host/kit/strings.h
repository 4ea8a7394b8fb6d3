// The tool's small text kit: the trimming, splitting and number reading that
// its readers of files, headers and the command line share. ASCII rules
// only; the plug-in's byte-exact primitives stay in text/.
#ifndef TESSALY_TESSALY_HOST_KIT_STRINGS_H
#define TESSALY_TESSALY_HOST_KIT_STRINGS_H

#include <string_view>
#include <vector>

namespace hostcli {

// `text` without the spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view text);

// The parts of `text` between the `separator`s, empty ones included: one part
// more than there are separators ("" gives one empty part).
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// `text` without the UTF-8 byte order mark that Windows editors put at the
// start of a file, when it has one.
std::string_view WithoutByteOrderMark(std::string_view text);

// True when `text` is one or more ASCII digits and nothing else.
bool IsDigits(std::string_view text);

// True when `a` and `b` are the same but for the case of ASCII letters.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when `text` holds an ASCII control character other than the tab
// (below 32, or DEL): what no header value and no cookie may hold.
bool HoldsControlCharacter(std::string_view text);

// Reads `text` as a whole decimal number in [low, high]: digits, with a
// leading "-" allowed, nothing else (no blanks, no "+"). False for anything
// else, or for a number out of range; `value` is then left as it was.
bool ReadWholeNumber(std::string_view text, long long low, long long high, long long* value);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_KIT_STRINGS_H
