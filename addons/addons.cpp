/*
 * Keeps one process-wide handle per library and calls into the library through exports looked up
 * by name. The two loading functions leave a handle alone once it is set, so the first load
 * decides which copy later calls use, until ReleaseLibraries nulls both handles and the next load
 * starts afresh. ExtractString and ProcessFolders load nothing themselves: a caller opens the
 * library first, or gets their failure value.
 */
#include "addons/addons.h"

#include "core/host_calls.h"
#include "core/state.h"
#include "platform/platform.h"
#include "text/text.h"

namespace addons {
namespace {

platform::LibraryHandle addon_library = nullptr;  // orveladdon.dll
platform::LibraryHandle list_library = nullptr;   // tarnwell.dll

// An export is looked up at the moment of each call.
template <typename Fn>
Fn Export(platform::LibraryHandle library, const char* name) {
  // The cast is unchecked: Fn has to match the export's real signature and calling convention.
  return reinterpret_cast<Fn>(platform::LookUpSymbol(library, name));
}

// Every load of either library goes through here: never from the current
// directory, whatever AddonDir holds (an empty one gives a bare name).
platform::LibraryHandle Load(const std::string& path) {
  return platform::LoadAddonFile(path.c_str());
}

void Release(platform::LibraryHandle* library) {
  if (*library == nullptr) return;
  platform::ReleaseLibrary(*library);
  *library = nullptr;
}

}  // namespace

bool LoadAddonLibrary() {
  if (addon_library != nullptr) return true;
  // Someone else's copy in the process has been initialised by them.
  const bool held_elsewhere = platform::IsModulePresent(kAddonLibraryName);
  // The presence check above must precede this load, which would itself make the module present
  // and so suppress Init. Directory and name are joined as they stand, so a non-empty addon_dir
  // must end in a separator.
  addon_library = Load(core::g_plugin.addon_dir + kAddonLibraryName);
  if (addon_library == nullptr) {
    core::LogLine("Error loading add-on library!");
    return false;
  }
  // Only Init is skipped: the handle stays set, so ReleaseLibraries still undoes this load.
  if (held_elsewhere) return true;
  if (auto init = Export<InitFn>(addon_library, "Init")) {
    const core::HostFunctions& host = core::g_plugin.host;
    init(host.log_line, host.write_text_file, host.get_proc, core::g_plugin.debug_mode ? 1 : 0,
         core::g_plugin.addon_dir.c_str(), static_cast<int32_t>(platform::CurrentThreadId()));
  }
  return true;
}

bool OpenListLibrary(ListLibrarySource source) {
  if (list_library != nullptr) return true;
  const std::string dir =
      source == ListLibrarySource::kAddonDir ? core::g_plugin.addon_dir : std::string();
  list_library = Load(dir + kListLibraryName);
  if (list_library == nullptr) {
    core::LogLine("tarnwell.dll not found!");
    return false;
  }
  return true;
}

void ReleaseLibraries() {
  Release(&list_library);
  Release(&addon_library);
}

bool ExtractString(const char* page, const char* start_marker, const char* end_marker, int32_t size,
                   std::string* found) {
  // Cleared before the export reads its input, so `page` and the markers must not point into
  // *found.
  found->clear();
  auto extract = Export<ExtractStringFn>(addon_library, "ExtractString");
  if (extract == nullptr) return false;
  std::string buffer = text::Spaces(size);
  if (extract(page, start_marker, end_marker, 1, buffer.data(), size) == 0) return false;
  text::TakeCString(&buffer);
  found->swap(buffer);
  return true;
}

int32_t ProcessFolders(const char* site, const char* page, const ListPattern& pattern,
                       int32_t flags, int32_t debug, ItemCallback callback, LogLineFn log_line,
                       void* add_query, SetResultFn set_result, GetProcFn get_proc) {
  auto process = Export<ProcessFoldersFn>(list_library, "ProcessFolders");
  // Callers cannot tell this 0 from one that the export returns.
  if (process == nullptr) return 0;
  return process(site, page, 0, 1, &pattern, flags, debug, callback, log_line, add_query,
                 set_result, get_proc);
}

}  // namespace addons
