// POSIX implementation of the plug-in's platform services, for the native
// build.
#include "platform/platform.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

// A bare-name dlopen never searches the current directory: it finds a copy
// already loaded (by SONAME), then the program's and the system's paths.
LibraryHandle LoadAddonFile(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* LookUpSymbol(LibraryHandle library, const char* name) {
  if (library == nullptr) return nullptr;
  return dlsym(library, name);
}

void ReleaseLibrary(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

bool IsModulePresent(const char* bare_name) {
  void* handle = dlopen(bare_name, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);  // RTLD_NOLOAD still took a reference
  return true;
}

bool DeleteFileAt(const char* path) { return unlink(path) == 0; }

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

int32_t ShowMessageBox(const char* text, const char* caption, uint32_t type) {
  using MessageBoxFn =
      int32_t (*)(void* owner, const char* text, const char* caption, uint32_t type);
  // Looked up at each call: the host program supplies the box, if it has one.
  void* symbol = dlsym(RTLD_DEFAULT, "MessageBoxA");
  if (symbol != nullptr) {
    return reinterpret_cast<MessageBoxFn>(symbol)(nullptr, text, caption, type);
  }
  std::fprintf(stderr, "%s\n%s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  return 1;
}

}  // namespace platform
