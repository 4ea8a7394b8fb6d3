#include "tessaly_host/store/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace hostcli {

namespace fs = std::filesystem;

fs::path FollowLinks(fs::path path) {
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code status;
    if (!fs::is_symlink(fs::symlink_status(path, status))) return path;
    const fs::path target = fs::read_symlink(path, status);
    if (status) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

bool ReplaceFile(const std::string& path, const std::string& content, fs::perms permissions,
                 std::string* error) {
  // Texts are UTF-8: on Windows std::filesystem reads a plain narrow string
  // in another code page.
  const fs::path target = FollowLinks(fs::u8path(path));
  std::error_code status;
  if (target.has_parent_path() && !fs::is_directory(target.parent_path(), status)) {
    fs::create_directories(target.parent_path(), status);
    if (status) {
      *error = "cannot make the folder " + target.parent_path().string() + ": " + status.message();
      return false;
    }
  }
  // Beside the target, so that the rename stays on one file system.
  std::random_device seed;
  const fs::path temporary = fs::u8path(target.string() + ".tmp-" + std::to_string(seed()));
  errno = 0;
  std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string why;  // what went wrong, in the system's words
  if (permissions != fs::perms::unknown) {
    fs::permissions(temporary, permissions, status);
    if (status) why = status.message();
  }
  errno = 0;
  if (why.empty() && (std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
                      std::fflush(file) != 0)) {
    why = std::strerror(errno != 0 ? errno : EIO);
  }
  // fclose reports what the last write left undone (a full disk, a quota).
  errno = 0;
  if (std::fclose(file) != 0 && why.empty()) why = std::strerror(errno != 0 ? errno : EIO);
  std::string failed = why.empty() ? "" : "cannot write ";
  if (why.empty()) {
    fs::rename(temporary, target, status);
    if (status) {
      why = status.message();
      failed = "cannot replace ";
    }
  }
  if (!why.empty()) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    *error = failed + path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace hostcli
