// The plug-in module's process attach and detach. The module entry of each
// platform records the module at attach and calls OnModuleDetach at detach;
// the plug-in defines OnModuleDetach.
#ifndef TESSALY_PLATFORM_MODULE_ENTRY_H
#define TESSALY_PLATFORM_MODULE_ENTRY_H

namespace platform {

// Defined by the plug-in: releases what is still loaded and frees its memory.
void OnModuleDetach();

}  // namespace platform

#endif  // TESSALY_PLATFORM_MODULE_ENTRY_H
