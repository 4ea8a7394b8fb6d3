// What the plug-in asked the host to keep: the files it wrote, the options
// it set.
#ifndef TESSALY_TESSALY_HOST_RUN_KEPT_FILES_H
#define TESSALY_TESSALY_HOST_RUN_KEPT_FILES_H

#include <string>

namespace hostcli {

// Writes the options the plug-in set into the options file at `path`, its
// folder made only when it is the default one (`is_default`). False when
// they could not be kept.
bool SaveOptions(const std::string& path, bool is_default);

// Reports the files the plug-in asked for. False when one could not be written.
bool ReportWrittenFiles();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_KEPT_FILES_H
