// The plug-in module's process attach and detach, and its own file path. Only
// the plug-in module links it (tessaly_module_entry). The module entry of each
// platform records the module at attach and calls OnModuleDetach at detach;
// the plug-in defines OnModuleDetach.
#ifndef TESSALY_PLATFORM_MODULE_ENTRY_H
#define TESSALY_PLATFORM_MODULE_ENTRY_H

#include <string>

namespace platform {

// Defined by the plug-in: releases what is still loaded and frees its memory.
void OnModuleDetach();

// The full path of the module that contains this code, as recorded at process
// attach (Win32) or found by address (POSIX).
std::string OwnModulePath();

}  // namespace platform

#endif  // TESSALY_PLATFORM_MODULE_ENTRY_H
