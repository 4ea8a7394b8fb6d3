/*
 * Keeps the pages of a request for debugging; pages are written only in debug mode, while
 * DeleteDumps ignores that setting, so dumps from an earlier debug run go too.
 */
#include "resolve/page_dump.h"

#include "core/host_calls.h"
#include "core/state.h"
#include "headers/redact.h"
#include "platform/platform.h"

namespace resolve {

void DeleteDumps() {
  platform::DeleteFileAt((core::g_plugin.work_dir + kDetailsDump).c_str());
  platform::DeleteFileAt((core::g_plugin.work_dir + kConfirmationDump).c_str());
}

void DumpFetchedPage(const char* file_name, const char* page) {
  if (!core::g_plugin.debug_mode) return;
  core::WriteTextFile(core::g_plugin.work_dir + file_name, page);
  core::LogLine(headers::RedactHeaders(core::GetHeaders()));
}

}  // namespace resolve
