// Win32 implementation of the platform services, for the product DLL and the
// Win32 hosts.
#include "platform/platform.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace platform {

LibraryHandle LoadLibraryFile(const char* path) {
  return reinterpret_cast<LibraryHandle>(LoadLibraryA(path));
}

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

std::string ModuleFilePath(LibraryHandle module) {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(module), path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
}

bool SetEnvVar(const char* name, const char* value) {
  // Through the C runtime, which also sets the process's environment, so that
  // getenv in every module sees it.
  return _putenv_s(name, value) == 0;
}

// A console answers GetConsoleMode; a pipe, a file and the NUL device do not.
bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool PatchModuleImport(LibraryHandle module, const char* dll_name, const char* function,
                       void* replacement) {
  auto* base = static_cast<unsigned char*>(module);
  if (base == nullptr) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return false;
  for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       desc->Name != 0; ++desc) {
    if (_stricmp(reinterpret_cast<const char*>(base + desc->Name), dll_name) != 0) continue;
    // The name table (OriginalFirstThunk) says what each slot of the address
    // table (FirstThunk) was bound to.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (desc->OriginalFirstThunk != 0 ? desc->OriginalFirstThunk : desc->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      DWORD old_protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE,
                          &old_protection)) {
        return false;
      }
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old_protection,
                     &old_protection);
      return true;
    }
  }
  return false;
}

}  // namespace platform
