/*
 * Copies the command line's fetch options and the cookies already read into one settings object,
 * unchecked; progress alone is worked out, shown unless either --quiet's or the progress switch's
 * flag forbids it.
 */
#include "tessaly_host/run/page_source_settings.h"

namespace hostcli {

hostcli::PageSourceSettings PageSourceSettingsFor(const hostcli::Invocation& in,
                                                  const std::vector<hostcli::Cookie>& cookies) {
  hostcli::PageSourceSettings settings;
  settings.http = in.http;
  settings.verbose = in.verbose;
  settings.quiet = in.quiet;
  settings.retries = in.retries;
  settings.progress = !in.quiet && !in.no_progress;
  settings.network.timeout_seconds = in.timeout_seconds;
  settings.network.connect_timeout_seconds = in.connect_timeout_seconds;
  // Empty means none was given: the value the settings start with stays.
  if (!in.user_agent.empty()) settings.network.user_agent = in.user_agent;
  settings.network.connect_to = in.connect_to;
  settings.network.cacert = in.cacert;
  settings.network.insecure = in.insecure;
  settings.network.proxy = in.proxy;
  settings.network.cookies = cookies;
  return settings;
}

}  // namespace hostcli
