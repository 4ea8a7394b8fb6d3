// What a request leaves behind in debug mode: the pages it fetched, and the
// headers of each fetch in the host's log.
#ifndef TESSALY_RESOLVE_PAGE_DUMP_H
#define TESSALY_RESOLVE_PAGE_DUMP_H

#include <string>
#include <string_view>

namespace resolve {

inline constexpr char kDetailsDump[] = "tessaly1.html";
inline constexpr char kConfirmationDump[] = "tessaly2.html";

// Deletes both dumps of an earlier request from the work directory.
void DeleteDumps();

// While DebugMode is on: writes `page` to the work directory under
// `file_name`, then logs the headers of the last fetch as one line (even when
// empty), their secrets redacted.
void DumpFetchedPage(const char* file_name, const std::string& page);

// The header text with the values of Set-Cookie, Set-Cookie2, Cookie,
// Authorization and Proxy-Authorization replaced by "<redacted>": names in any
// case, with blanks before the colon or none; a line folded onto one of them
// (beginning with a blank or a tab) redacted behind its blanks; a line without
// a colon whose first word is one of them redacted whole. Every other byte,
// line ends included, stays.
std::string RedactHeaders(std::string_view headers);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_PAGE_DUMP_H
