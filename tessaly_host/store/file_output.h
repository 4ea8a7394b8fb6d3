// Files that tessaly-host writes whole and replaces in one step: the options
// file and the cookie jar.
#ifndef TESSALY_TESSALY_HOST_STORE_FILE_OUTPUT_H
#define TESSALY_TESSALY_HOST_STORE_FILE_OUTPUT_H

#include <filesystem>
#include <string>

namespace hostcli {

// A symlink's final target; `path` itself when it is none (or a loop).
std::filesystem::path FollowLinks(std::filesystem::path path);

// Replaces the file at `path` (a symlink followed and its target replaced)
// with `content`: written to a temporary file beside the target, given
// `permissions` (unless fs::perms::unknown: then as the process makes new
// files) before anything is written into it, and renamed over the
// target, so that the file is either the old one or the new one, never half
// of either. Its folder is made if missing. False, with `error` naming what
// could not be done and the system's reason, when it cannot.
bool ReplaceFile(const std::string& path, const std::string& content,
                 std::filesystem::perms permissions, std::string* error);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_STORE_FILE_OUTPUT_H
