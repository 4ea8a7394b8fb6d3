#include "resolve/page_dump.h"

#include "core/host_calls.h"
#include "core/state.h"
#include "platform/platform.h"
#include "text/text.h"

namespace resolve {
namespace {

// A header whose value would hand a session or a login to whoever reads the log.
bool IsSecretHeader(std::string_view name) {
  const std::string lower = text::LowerText(name);
  return lower == "set-cookie" || lower == "cookie" || lower == "authorization" ||
         lower == "proxy-authorization";
}

// Trims blanks and tabs at both ends.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void AppendRedactedLine(std::string_view line, std::string* out) {
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos && IsSecretHeader(Trimmed(line.substr(0, colon)))) {
    out->append(line.substr(0, colon + 1));
    out->append(" <redacted>");
  } else {
    out->append(line);
  }
}

}  // namespace

void DeleteDumps() {
  platform::DeleteFileAt((core::g_plugin.work_dir + kDetailsDump).c_str());
  platform::DeleteFileAt((core::g_plugin.work_dir + kConfirmationDump).c_str());
}

void DumpFetchedPage(const char* file_name, const std::string& page) {
  if (!core::g_plugin.debug_mode) return;
  core::WriteTextFile(core::g_plugin.work_dir + file_name, page);
  core::LogLine(RedactHeaders(core::GetHeaders()));
}

std::string RedactHeaders(std::string_view headers) {
  std::string out;
  out.reserve(headers.size());
  while (!headers.empty()) {
    size_t end = headers.find_first_of("\r\n");
    if (end == std::string_view::npos) end = headers.size();
    AppendRedactedLine(headers.substr(0, end), &out);
    size_t next = end;
    while (next < headers.size() && (headers[next] == '\r' || headers[next] == '\n')) ++next;
    out.append(headers.substr(end, next - end));
    headers.remove_prefix(next);
  }
  return out;
}

}  // namespace resolve
