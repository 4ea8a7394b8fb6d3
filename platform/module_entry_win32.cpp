// Process attach and detach of the product DLL.
#include <windows.h>

#include "platform/module_entry.h"
#include "platform/platform.h"

namespace {
HINSTANCE own_module = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    own_module = instance;
  } else if (reason == DLL_PROCESS_DETACH) {
    platform::OnModuleDetach();
  }
  return TRUE;
}

namespace platform {

std::string OwnModulePath() { return ModuleFilePath(own_module); }

}  // namespace platform
