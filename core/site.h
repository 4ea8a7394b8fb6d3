// The plug-in's fixed identity and the download site it serves.
#ifndef TESSALY_CORE_SITE_H
#define TESSALY_CORE_SITE_H

#include <string_view>

#include "core/version.h"

namespace core {

inline constexpr char kTitleLine[] = "Plugin tessaly v 1.6";
// Fixed text, logged and shown as it stands: when project() names a new
// version, the title line is changed here on purpose, not made from it.
static_assert(std::string_view(kTitleLine) == "Plugin tessaly v " TESSALY_VERSION,
              "the title line does not name the version in project()");

inline constexpr char kAboutCredits[] = "Resolves download-center links to their files.";

// The site's bare host, its www host and the host that serves the files.
inline constexpr char kSiteHost[] = "tessaly.com";
inline constexpr char kSiteWwwHost[] = "www.tessaly.com";
inline constexpr char kDownloadHost[] = "download.tessaly.com";

// A link containing this already points at a file.
inline constexpr char kDirectLinkPattern[] = "/download.tessaly.com/download/";

// In debug mode, the details page and the confirmation page of the latest
// request are kept in the work directory under these names.
inline constexpr char kDetailsDump[] = "tessaly1.html";
inline constexpr char kConfirmationDump[] = "tessaly2.html";

// Hosts of this version and later take the registration line.
inline constexpr int kFirstRegisteringHost = 1355;
// Hosts of this version and later name the program and the plug-in.
inline constexpr int kFirstNamingHost = 1921;

}  // namespace core

#endif  // TESSALY_CORE_SITE_H
