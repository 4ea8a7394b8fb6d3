/*
 * Opens a plug-in library and fills a table of typed function pointers from its exports, all or
 * nothing: the caller's struct is cleared first and assigned only once the lookups, and on Windows
 * the message box patch, have succeeded. Initialisation then calls through that table with the
 * host's own functions. Unloading clears the table, so it has to come last.
 */
#include "reference_host/plugin_module.h"

#include "platform/host_platform.h"
#include "reference_host/host_services.h"

namespace refhost {

bool LoadPluginModule(const std::string& path, PluginModule* module, std::string* error) {
  *module = PluginModule();
  platform::LibraryHandle library = platform::LoadLibraryFile(path.c_str());
  if (library == nullptr) {
    const std::string reason = platform::LastLoadError();
    *error = "cannot load the plug-in module " + path + (reason.empty() ? "" : ": " + reason);
    return false;
  }
  struct Export {
    const char* name;
    void** slot;
  };
  PluginModule found;
  found.library = library;
  void* addresses[6] = {};
  // The order must match the casts below: slot 3 is read back as PlgGetDirectLinkFn, and a swapped
  // pair would still compile but be called with the wrong signature.
  const Export exports[] = {{"PlgInit", &addresses[0]},       {"PlgDestroy", &addresses[1]},
                            {"PlgGetAbout", &addresses[2]},   {"PlgGetDirectLink", &addresses[3]},
                            {"PlgGetOptions", &addresses[4]}, {"PlgOnSuccess", &addresses[5]}};
  for (const Export& entry : exports) {
    *entry.slot = platform::LookUpSymbol(library, entry.name);
    if (*entry.slot == nullptr) {
      // A failed load keeps no handle, and the caller's struct stays cleared.
      platform::ReleaseLibrary(library);
      *error = path + " has no export " + entry.name;
      return false;
    }
  }
  found.init = reinterpret_cast<PlgInitFn>(addresses[0]);
  found.destroy = reinterpret_cast<PlgNoArgFn>(addresses[1]);
  found.get_about = reinterpret_cast<PlgNoArgFn>(addresses[2]);
  found.get_direct_link = reinterpret_cast<PlgGetDirectLinkFn>(addresses[3]);
  found.get_options = reinterpret_cast<PlgNoArgFn>(addresses[4]);
  found.on_success = reinterpret_cast<PlgOnSuccessFn>(addresses[5]);
#if defined(_WIN32)
  // The module's message boxes come here instead of to the screen.
  if (!platform::PatchModuleImport(library, "user32.dll", "MessageBoxA",
                                   reinterpret_cast<void*>(&RecordMessageBox))) {
    platform::ReleaseLibrary(library);
    *error = path + ": cannot route its import user32.dll!MessageBoxA to the host";
    return false;
  }
#endif
  *module = found;
  return true;
}

// Pointers copied out of the struct dangle after this. PlgDestroy is not called here.
void UnloadPluginModule(PluginModule* module) {
  platform::ReleaseLibrary(module->library);
  *module = PluginModule();
}

int32_t InitPlugin(const PluginModule& module, int32_t debug, const std::string& work_dir) {
  // With nothing loaded the answer is 0 without a call, so 0 alone does not prove that PlgInit
  // ran.
  if (module.init == nullptr) return 0;
  return module.init(&FetchPage, nullptr, &LogLine, &GetProc, &WriteTextFile, &SetResult, debug,
                     work_dir.c_str());
}

}  // namespace refhost
