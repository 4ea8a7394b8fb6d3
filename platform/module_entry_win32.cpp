// Process attach and detach of the product DLL.
#include <windows.h>

#include "platform/module_entry.h"
#include "platform/module_file_win32.h"

namespace {
HINSTANCE own_module = nullptr;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    own_module = instance;
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Unloaded while the process goes on: release what is still loaded. At
    // process exit (reserved set) other modules may already be gone, and the
    // system reclaims everything anyway.
    platform::OnModuleDetach();
  }
  return TRUE;
}

namespace platform {

std::string OwnModulePath() { return ModuleFileOf(own_module); }

}  // namespace platform
