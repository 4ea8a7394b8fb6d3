// Win32 implementation of the plug-in's platform services, for the product
// DLL (and the Win32 hosts and tests, which use them too).
#include "platform/platform.h"

#include <windows.h>

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Fully qualified: a drive and its root (C:\...), or a UNC or device path
// (\\server\share\..., \\?\...). "C:name" and "\name" depend on the current
// drive and its directory, and are not.
bool IsAbsolutePath(const char* path) {
  if (IsSeparator(path[0])) return IsSeparator(path[1]);
  const bool drive = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return drive && path[1] == ':' && IsSeparator(path[2]);
}

}  // namespace

// The flags name every directory searched, so the current directory and PATH
// never are; SetDllDirectory and SetDefaultDllDirectories are left alone, as
// they would change the search of the whole host process.
LibraryHandle LoadAddonFile(const char* path) {
  const DWORD search = IsAbsolutePath(path)
                           ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                           : LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
  return reinterpret_cast<LibraryHandle>(LoadLibraryExA(path, nullptr, search));
}

void* LookUpSymbol(LibraryHandle library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(LibraryHandle library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

bool IsModulePresent(const char* bare_name) { return GetModuleHandleA(bare_name) != nullptr; }

bool DeleteFileAt(const char* path) { return DeleteFileA(path) != 0; }

uint32_t CurrentThreadId() { return static_cast<uint32_t>(GetCurrentThreadId()); }

int32_t ShowMessageBox(const char* text, const char* caption, uint32_t type) {
  return static_cast<int32_t>(MessageBoxA(nullptr, text, caption, type));
}

}  // namespace platform
