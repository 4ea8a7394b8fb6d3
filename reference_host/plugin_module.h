// The reference host's module loader: the plug-in module with its six
// exports, its message boxes routed to the host, and PlgInit called with the
// host functions of reference_host/host_services.h.
#ifndef TESSALY_REFERENCE_HOST_PLUGIN_MODULE_H
#define TESSALY_REFERENCE_HOST_PLUGIN_MODULE_H

#include <cstdint>
#include <string>

#include "core/boundary.h"
#include "platform/platform.h"

namespace refhost {

// The plug-in module and its exports.
struct PluginModule {
  platform::LibraryHandle library = nullptr;
  PlgInitFn init = nullptr;
  PlgNoArgFn destroy = nullptr;
  PlgNoArgFn get_about = nullptr;
  PlgGetDirectLinkFn get_direct_link = nullptr;
  PlgNoArgFn get_options = nullptr;
  PlgOnSuccessFn on_success = nullptr;
};

// Loads the module at `path` and looks up the six exports by their plain
// names. Also routes the module's message boxes to RecordMessageBox (POSIX:
// the host program exports MessageBoxA; Win32: the module's import of
// user32!MessageBoxA is patched). False, with `error` set, when the module or
// an export is missing.
bool LoadPluginModule(const std::string& path, PluginModule* module, std::string* error);
void UnloadPluginModule(PluginModule* module);

// Calls PlgInit with the host functions of host_services.h.
int32_t InitPlugin(const PluginModule& module, int32_t debug, const std::string& work_dir);

}  // namespace refhost

#endif  // TESSALY_REFERENCE_HOST_PLUGIN_MODULE_H
