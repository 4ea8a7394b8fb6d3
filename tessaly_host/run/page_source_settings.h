#ifndef TESSALY_TESSALY_HOST_RUN_PAGE_SOURCE_SETTINGS_H
#define TESSALY_TESSALY_HOST_RUN_PAGE_SOURCE_SETTINGS_H

#include <vector>

#include "tessaly_host/cli/command_line.h"
#include "tessaly_host/pages/page_source.h"
#include "tessaly_host/store/cookie_file.h"

namespace hostcli {

// Where the run's pages come from, as the command line asks: the one place
// where what was typed becomes the fetch's settings.
hostcli::PageSourceSettings PageSourceSettingsFor(const hostcli::Invocation& in,
                                                  const std::vector<hostcli::Cookie>& cookies);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_PAGE_SOURCE_SETTINGS_H
