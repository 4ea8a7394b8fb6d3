// What a request leaves behind in debug mode: the pages it fetched, and the
// headers of each fetch in the host's log.
#ifndef TESSALY_RESOLVE_PAGE_DUMP_H
#define TESSALY_RESOLVE_PAGE_DUMP_H

#include <string>

#include "core/site.h"

namespace resolve {

// The file names the dumps go under.
using core::kConfirmationDump;
using core::kDetailsDump;

// Deletes both dumps of an earlier request from the work directory.
void DeleteDumps();

// While DebugMode is on: writes `page` to the work directory under
// `file_name`, then logs the headers of the last fetch as one line (even when
// empty), their secrets redacted (headers::RedactHeaders).
void DumpFetchedPage(const char* file_name, const char* page);

}  // namespace resolve

#endif  // TESSALY_RESOLVE_PAGE_DUMP_H
