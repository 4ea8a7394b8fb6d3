/*
 * Moves cookies between files and memory around a run. Unreadable input is handed back as an error
 * text for the caller to report, while a failed write is reported here and told only by the return
 * value, which check turns into a failed exit status.
 */
#include "tessaly_host/run/cookies.h"

#include <cstdint>
#include <ctime>

#include "reference_host/reference_host.h"
#include "tessaly_host/run/exit_status.h"
#include "tessaly_host/run/host_callbacks.h"
#include "tessaly_host/store/file_output.h"
#include "tessaly_host/ui/streams.h"

namespace hostcli {

bool ReadCookies(const std::string& path, std::vector<hostcli::Cookie>* cookies,
                 std::string* error) {
  std::string text, problem;
  if (!refhost::ReadInputFile(path, &text, &problem)) {
    *error = "cannot read the cookies file " + path + ": " + problem;
    return false;
  }
  // A line that is no cookie is passed over, as other readers of the format
  // pass it: the others still count.
  std::vector<std::string> warnings;
  // Warnings do not fail the read: each goes to standard error with the file's path in front.
  hostcli::ParseCookies(text, cookies, &warnings);
  for (const std::string& warning : warnings) Complain(path + ": " + warning + "; skipped");
  return true;
}

bool KeepCookies(const std::string& path, const std::vector<hostcli::Cookie>& held) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::vector<hostcli::Cookie> kept;
  for (const hostcli::Cookie& cookie : held) {
    // Expiry 0 marks a cookie without an end date, which stays. With now at 1000, one expiring at
    // 1000 is dropped and one at 1001 kept.
    if (cookie.expires == 0 || cookie.expires > now) kept.push_back(cookie);
  }
  std::string error;
  if (!hostcli::ReplaceFile(path, hostcli::FormatCookies(kept), "the cookie jar",
                            hostcli::kCookieJarRights, hostcli::MissingFolder::kRefused, &error)) {
    Complain(error);
    return false;
  }
  if (g_shown.verbose) {
    hostcli::WriteToStandardError("wrote: " + path + " (" + std::to_string(kept.size()) +
                                  " cookies)\n");
  }
  return true;
}

}  // namespace hostcli
