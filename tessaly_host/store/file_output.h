// Files that tessaly-host writes whole and replaces in one step: the options
// file and the cookie jar.
#ifndef TESSALY_TESSALY_HOST_STORE_FILE_OUTPUT_H
#define TESSALY_TESSALY_HOST_STORE_FILE_OUTPUT_H

#include <filesystem>
#include <string>

namespace hostcli {

// A symlink's final target; `path` itself when it is none (or a loop).
std::filesystem::path FollowLinks(std::filesystem::path path);

// What ReplaceFile does when the file's folder is missing: a folder the
// user named is refused, a mistyped name never becomes a folder; the tool's
// own default folder (the user's configuration folder) is made.
enum class MissingFolder { kRefused, kMade };

// The access rights of the cookie jar, from its first instant: its owner's.
inline constexpr int kCookieJarRights = 0600;

// Writes `content` as the file at `path` (a symlink followed and its target
// written) by platform::WriteFileWhole: a FIFO or a device is written into
// in place, a file replaced in one step, made with `rights` (as
// WriteFileWhole takes them). False, with `error` naming `what` and `path`
// first, then the cause: "cannot write the options file X: cannot make its
// folder Y: Not a directory".
bool ReplaceFile(const std::string& path, const std::string& content, const std::string& what,
                 int rights, MissingFolder folder, std::string* error);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_STORE_FILE_OUTPUT_H
