// POSIX implementation of the hosts' and tests' platform services.
#include "platform/host_platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform {

// The same dlopen as an add-on's: POSIX has no search of the current
// directory to keep out.
LibraryHandle LoadLibraryFile(const char* path) { return LoadAddonFile(path); }

std::string LastLoadError() {
  const char* message = dlerror();
  return message != nullptr ? message : "";
}

std::string ProgramFilePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool SetEnvVar(const char* name, const char* value) { return setenv(name, value, 1) == 0; }

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void UseBinaryOutputStreams() {}

bool WriteFoundNoReader(int error) { return error == EPIPE; }

namespace {

std::string Reason(int code) { return std::strerror(code != 0 ? code : EIO); }

// Writes all of `content` to `file`. False with `*code` the errno otherwise.
bool WriteAll(int file, const std::string& content, int* code) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t wrote = write(file, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      *code = wrote < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// A FIFO, a device: what opening it for writing reaches, written as it is.
bool WriteInPlace(const std::string& path, const std::string& content, std::string* error) {
  const int file = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    *error = Reason(errno);
    return false;
  }
  int code = 0;
  bool written = WriteAll(file, content, &code);
  if (close(file) != 0 && written && errno != EINTR) {
    written = false;
    code = errno;
  }
  if (!written) *error = Reason(code);
  return written;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// fsync, where a file system that keeps nothing to sync (EINVAL) is no fault.
bool Sync(int file) { return fsync(file) == 0 || errno == EINVAL; }

}  // namespace

bool WriteFileWhole(const std::string& path, const std::string& content, int rights,
                    std::string* error) {
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    *error = Reason(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) return WriteInPlace(path, content, error);
  if (rights == kRightsKept) {
    rights = exists ? static_cast<int>(existing.st_mode & 07777) : kRightsOfNewFiles;
  }
  // O_EXCL: never a file someone placed under the name first; the rights
  // from the first instant, so that no one may open it before it is narrowed.
  const mode_t mode = rights == kRightsOfNewFiles ? 0666 : static_cast<mode_t>(rights & 07777);
  std::random_device seed;
  std::string temporary;
  int file = -1;
  for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
    temporary = path + ".tmp-" + std::to_string(seed());
    file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (file < 0 && errno != EEXIST) break;
  }
  if (file < 0) {
    *error = Reason(errno);
    return false;
  }
  int code = 0;
  // The umask may have narrowed the rights asked for exactly; widening them
  // to those happens before a byte is in the file.
  bool written = (rights == kRightsOfNewFiles || fchmod(file, mode) == 0) &&
                 WriteAll(file, content, &code) && Sync(file);
  if (!written && code == 0) code = errno;
  if (close(file) != 0 && written && errno != EINTR) {
    written = false;
    code = errno;
  }
  if (written && rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    code = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    *error = Reason(code);
    return false;
  }
  // The rename itself lasts once the folder is synced. The file is in place
  // already: a folder that cannot be synced (opened) changes nothing of that.
  const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    Sync(folder);
    close(folder);
  }
  return true;
}

bool PatchModuleImport(LibraryHandle, const char*, const char*, void*) { return false; }

}  // namespace platform
