// Process attach and detach of the product DLL.
#include <windows.h>

#include "platform/module_entry.h"
#include "platform/module_file_win32.h"

namespace {
HINSTANCE own_module = nullptr;
platform::ModuleDetachHook detach_hook = nullptr;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    own_module = instance;
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Unloaded while the process goes on: the module releases what is still
    // loaded. At process exit (reserved set) other modules may already be
    // gone, and the system reclaims everything anyway.
    if (detach_hook != nullptr) detach_hook();
  }
  return TRUE;
}

namespace platform {

void SetModuleDetachHook(ModuleDetachHook hook) { detach_hook = hook; }

std::string OwnModulePath() { return ModuleFileOf(own_module); }

}  // namespace platform
