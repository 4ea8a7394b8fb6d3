/*
 * Settles what a finished plug-in run leaves behind, from the records that refhost::Host() holds.
 * Option writes are merged into the options file; file writes are matched by path against the
 * recorded failures. Both functions only read those records, so they belong after the plug-in's
 * calls, and each says its own failures before it returns false.
 */
#include "tessaly_host/run/kept_files.h"

#include "reference_host/reference_host.h"
#include "tessaly_host/run/exit_status.h"
#include "tessaly_host/run/host_callbacks.h"
#include "tessaly_host/store/ini_file.h"
#include "tessaly_host/ui/streams.h"

namespace hostcli {

bool SaveOptions(const std::string& path, bool is_default) {
  const refhost::HostData& host = refhost::Host();
  if (host.option_writes.empty()) return true;
  if (path.empty()) {
    Complain("the options are not kept: no --options and no HOME or XDG_CONFIG_HOME");
    return false;
  }
  // One value per section and key: when the plug-in set an option twice, the later write replaces
  // the earlier.
  hostcli::OptionMap changes;
  for (const refhost::OptionWrite& write : host.option_writes) {
    changes[{write.section, write.key}] = write.value;
  }
  std::string error;
  const hostcli::MissingFolder folder =
      is_default ? hostcli::MissingFolder::kMade : hostcli::MissingFolder::kRefused;
  if (!hostcli::WriteIniFile(path, changes, folder, &error)) {
    Complain(error);
    return false;
  }
  return true;
}

bool ReportWrittenFiles() {
  const refhost::HostData& host = refhost::Host();
  bool all_written = true;
  for (const auto& file : host.written_files) {
    std::string reason;
    for (const auto& failure : host.failed_writes) {
      // With several failures for one path, the last one recorded is told.
      if (failure.first == file.first) reason = failure.second;
    }
    if (!reason.empty()) {
      Complain("cannot write " + file.first + ": " + reason);
      all_written = false;
    } else if (g_shown.verbose) {
      hostcli::WriteToStandardError("wrote: " + file.first + "\n");
    }
  }
  return all_written;
}

}  // namespace hostcli
