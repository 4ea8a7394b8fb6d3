// The operating-system services the plug-in uses, behind one interface with a
// Win32 and a POSIX implementation: library loading of the add-ons, symbol
// look-up, release, module presence, file deletion, thread id and message
// box. What only hosts and tests use is in platform/host_platform.h, the
// module entry in platform/module_entry.h. Nothing outside platform/ includes
// an operating-system header.
#ifndef TESSALY_PLATFORM_PLATFORM_H
#define TESSALY_PLATFORM_PLATFORM_H

#include <cstdint>

namespace platform {

// An opaque library handle; null means none.
using LibraryHandle = void*;

// Loads an add-on library of the host's family, never from the current
// directory, and without changing the process's search order. A copy already
// in the process is found first. Win32: a path that is not absolute (a bare
// name among them) is looked for in the host program's directory and the
// system directory only; an absolute path is loaded as given, its own
// dependencies looked for beside it and in the system directory. POSIX: dlopen
// as given; a bare name gets the dynamic loader's search, which never looks in
// the current directory on its own. Returns null on failure. Each successful
// load must be paired with one ReleaseLibrary.
LibraryHandle LoadAddonFile(const char* path);

// The address of the export `name` in `library`, or null when it has none.
void* LookUpSymbol(LibraryHandle library, const char* name);

// Drops one reference taken by a load; a null handle is ignored.
void ReleaseLibrary(LibraryHandle library);

// True when a module with this bare file name is already in the process. Takes
// no reference.
bool IsModulePresent(const char* bare_name);

// Deletes a file; failure is reported as false and otherwise ignored by callers.
bool DeleteFileAt(const char* path);

// The calling thread's id as the system numbers it.
uint32_t CurrentThreadId();

// Message box flags, with their Win32 values.
inline constexpr uint32_t kMbOk = 0x00;
inline constexpr uint32_t kMbIconError = 0x10;
inline constexpr uint32_t kMbIconWarning = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;

// Shows a message box without owner window and returns the button pressed
// (1 for OK). POSIX: calls the process's MessageBoxA, looked up at each call,
// or, where no program supplies one, writes caption and text to standard error
// and answers 1.
int32_t ShowMessageBox(const char* text, const char* caption, uint32_t type);

}  // namespace platform

#endif  // TESSALY_PLATFORM_PLATFORM_H
