// A fixture site: a manifest of pages (format: fixtures/site/manifest.txt)
// read into the reference host's pages, and written from a run's pages.
#ifndef TESSALY_REFERENCE_HOST_SITE_MANIFEST_H
#define TESSALY_REFERENCE_HOST_SITE_MANIFEST_H

#include <string>
#include <utility>
#include <vector>

#include "reference_host/host_services.h"

namespace refhost {

// Reads a fixture site: a manifest of pages (see fixtures/site/manifest.txt)
// into Host().pages. False, with `error` set, when it does not parse or a
// page file cannot be read.
bool LoadSite(const std::string& manifest_path, std::string* error);

// Writes `pages` as a fixture site that LoadSite reads back unchanged:
// `folder`/manifest.txt and one page file per page with a text, in the order
// given (`folder` made if missing, the folders above it never; existing
// files of those names are replaced, as WriteWholeFile does). False, with
// `error` set, when an address or header cannot be kept on one manifest
// line, or the folder cannot be made or a file written.
bool SaveSite(const std::string& folder, const std::vector<std::pair<std::string, Page>>& pages,
              std::string* error);

}  // namespace refhost

#endif  // TESSALY_REFERENCE_HOST_SITE_MANIFEST_H
