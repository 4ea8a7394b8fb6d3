// POSIX implementation of the hosts' and tests' platform services.
#include "platform/host_platform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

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

bool PatchModuleImport(LibraryHandle, const char*, const char*, void*) { return false; }

}  // namespace platform
