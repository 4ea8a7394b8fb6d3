/*
 * Writes a whole file through any symlinks on its path. ReplaceFile resolves the path with
 * FollowLinks, refuses or creates a missing parent folder as the caller chose, then leaves the
 * writing to platform::WriteFileWhole. Each failure returns at once, its cause appended to one
 * shared message prefix.
 */
#include "tessaly_host/store/file_output.h"

#include <system_error>

#include "platform/host_platform.h"

namespace hostcli {

namespace fs = std::filesystem;

fs::path FollowLinks(fs::path path) {
  // The cap ends a loop of links.
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code status;
    if (!fs::is_symlink(fs::symlink_status(path, status))) return path;
    const fs::path target = fs::read_symlink(path, status);
    if (status) return path;
    // A relative target counts from the link's own folder: /a/x pointing to b/y gives /a/b/y.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

bool ReplaceFile(const std::string& path, const std::string& content, const std::string& what,
                 int rights, MissingFolder folder, std::string* error) {
  // Texts are UTF-8: on Windows std::filesystem reads a plain narrow string
  // in another code page.
  const fs::path target = FollowLinks(fs::u8path(path));
  const std::string failed = "cannot write " + what + " " + path + ": ";
  const fs::path above = target.parent_path();
  std::error_code status;
  // A bare file name has an empty parent and needs no folder.
  if (!above.empty() && !fs::exists(above, status)) {
    if (folder == MissingFolder::kRefused) {
      *error = failed + "its folder " + above.string() + " does not exist";
      return false;
    }
    fs::create_directories(above, status);
    if (status) {
      *error = failed + "cannot make its folder " + above.string() + ": " + status.message();
      return false;
    }
  }
  std::string why;
  if (!platform::WriteFileWhole(target.string(), content, rights, &why)) {
    *error = failed + why;
    return false;
  }
  return true;
}

}  // namespace hostcli
