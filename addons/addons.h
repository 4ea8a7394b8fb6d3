// The two add-on libraries of the host's family: loading, calling by export
// name and releasing. Both are loaded per request and released at its end.
#ifndef TESSALY_ADDONS_ADDONS_H
#define TESSALY_ADDONS_ADDONS_H

#include <cstdint>
#include <string>

#include "core/boundary.h"

namespace addons {

inline constexpr char kAddonLibraryName[] = "orveladdon.dll";
inline constexpr char kListLibraryName[] = "tarnwell.dll";

// Loads orveladdon.dll from the add-on directory unless it is loaded already,
// and runs its Init when the module was not in the process before. False, with
// "Error loading add-on library!" logged, when it cannot be loaded. Neither
// library is ever taken from the current directory (platform::LoadAddonFile).
bool LoadAddonLibrary();

// Where a caller opens tarnwell.dll from.
enum class ListLibrarySource {
  kBareName,  // the platform's search: the host program's and the system's directories
  kAddonDir   // the add-on directory
};

// Opens tarnwell.dll unless it is open already. False, with "tarnwell.dll not
// found!" logged, when it cannot be loaded.
bool OpenListLibrary(ListLibrarySource source);

// Unloads tarnwell.dll, then orveladdon.dll, whichever is loaded.
void ReleaseLibraries();

// Releases both libraries when the scope ends, whatever was loaded in it: a
// request holds one, so that every one of its endings releases them, after
// whatever that ending hands the host.
class LibraryReleaseScope {
 public:
  LibraryReleaseScope() = default;
  ~LibraryReleaseScope() { ReleaseLibraries(); }
  LibraryReleaseScope(const LibraryReleaseScope&) = delete;
  LibraryReleaseScope& operator=(const LibraryReleaseScope&) = delete;
};

// orveladdon's ExtractString with a buffer of `size` bytes: the text between
// the markers into *found. False (and *found empty) when not found or when the
// library or its export is missing.
bool ExtractString(const char* page, const char* start_marker, const char* end_marker, int32_t size,
                   std::string* found);

// tarnwell's ProcessFolders with its twelve arguments; 0 when the library or
// its export is missing.
int32_t ProcessFolders(const char* site, const char* page, const ListPattern& pattern,
                       int32_t flags, int32_t debug, ItemCallback callback, LogLineFn log_line,
                       void* add_query, SetResultFn set_result, GetProcFn get_proc);

}  // namespace addons

#endif  // TESSALY_ADDONS_ADDONS_H
