// Process attach and detach of the native plug-in module: a constructor and a
// destructor of the shared object.
#include <dlfcn.h>

#include "platform/module_entry.h"

namespace platform {
namespace {

ModuleDetachHook detach_hook = nullptr;

__attribute__((constructor)) void ModuleAttached() {}

__attribute__((destructor)) void ModuleDetached() {
  if (detach_hook != nullptr) detach_hook();
}

}  // namespace

void SetModuleDetachHook(ModuleDetachHook hook) { detach_hook = hook; }

std::string OwnModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnModulePath), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  return info.dli_fname;
}

}  // namespace platform
