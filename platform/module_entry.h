// The plug-in module's entry: process attach and detach, and the module's own
// file path. Only the plug-in module links it (tessaly_module_entry). At
// detach the entry calls the hook the module registered: platform/ calls up
// into the module only through it, and knows nothing of what it releases.
#ifndef TESSALY_PLATFORM_MODULE_ENTRY_H
#define TESSALY_PLATFORM_MODULE_ENTRY_H

#include <string>

namespace platform {

// What the module does when it is unloaded.
using ModuleDetachHook = void (*)();

// Sets the hook that the module entry calls when the module is unloaded while
// the process goes on (on Win32 not at process exit, when other modules may be
// gone already); null sets none. The hook is a plain pointer, constant
// initialised, so it can be read at any point of the module's life.
void SetModuleDetachHook(ModuleDetachHook hook);

// The full path of the module that contains this code, as recorded at process
// attach (Win32) or found by address (POSIX).
std::string OwnModulePath();

}  // namespace platform

#endif  // TESSALY_PLATFORM_MODULE_ENTRY_H
