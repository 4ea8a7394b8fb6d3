// For the fuzz targets that drive the real plug-in module through the
// reference host: the module and every add-on stand-in, loaded once for the
// whole run, and add-on folders that combine the stand-ins with their variants.
#ifndef TESSALY_TESTS_FUZZ_MODULE_HOST_H
#define TESSALY_TESTS_FUZZ_MODULE_HOST_H

#include <cstdint>
#include <string>

#include "reference_host/reference_host.h"

namespace fuzz {

// Add-on folders, each ending with its separator.
enum class AddonFolder {
  kGenuine,    // both stand-ins
  kNoExtract,  // orveladdon.dll without ExtractString, the genuine tarnwell.dll
  kNoProcess,  // the genuine orveladdon.dll, tarnwell.dll without ProcessFolders
  kNeither,    // both variants
  kMissing,    // a folder that does not exist
  kNoList,     // the genuine orveladdon.dll alone
};
inline constexpr int kAddonFolderCount = 6;

// Loads the module and the stand-ins; module_host.cpp's LLVMFuzzerInitialize
// does it for every target that links it. The fuzzer
// cannot follow instrumented code that is unloaded again, so every add-on
// library stays in the process; the plug-in's own loads and releases only
// count references. A bare name finds the genuine stand-ins.
void LoadModuleOnce();
const refhost::PluginModule& Plugin();
std::string FolderOf(AddonFolder folder);

// A fresh host of the default version whose program sits in the genuine
// add-on folder, and the plug-in's name tessaly_com.
void ResetHost();

// PlgInit with the debug flag and the work folder given.
int32_t Init(int32_t debug, const std::string& work_dir);

}  // namespace fuzz

#endif  // TESSALY_TESTS_FUZZ_MODULE_HOST_H
