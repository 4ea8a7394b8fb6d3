// Binding to the host, the host identity, the About box and the release of
// the add-on libraries.
#ifndef TESSALY_PLUGIN_LIFECYCLE_H
#define TESSALY_PLUGIN_LIFECYCLE_H

#include <cstdint>
#include <string>

#include "core/boundary.h"

namespace plugin {

// Keeps the host's functions, learns the host's identity and, on hosts that
// take it, sends the registration line. Always 0.
int32_t Init(FetchPageFn fetch_page, LogLineFn log_line, GetProcFn get_proc,
             WriteTextFileFn write_text_file, SetResultFn set_result, int32_t debug,
             const char* work_dir);

// The three link patterns the plug-in serves, joined by LF, then "|1355".
std::string RegistrationLine();

// Shows the About box; 0 once it is closed.
int32_t ShowAbout();

}  // namespace plugin

#endif  // TESSALY_PLUGIN_LIFECYCLE_H
