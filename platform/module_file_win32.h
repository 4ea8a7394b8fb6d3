// Internal to platform/, Win32 only: the file path of a loaded module, shared
// by the hosts' ProgramFilePath and the plug-in module's OwnModulePath.
#ifndef TESSALY_PLATFORM_MODULE_FILE_WIN32_H
#define TESSALY_PLATFORM_MODULE_FILE_WIN32_H

#include <windows.h>

#include <string>

namespace platform {

// The full path of `module`'s file; for null, the running program's.
inline std::string ModuleFileOf(HMODULE module) {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
}

}  // namespace platform

#endif  // TESSALY_PLATFORM_MODULE_FILE_WIN32_H
