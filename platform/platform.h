// The few operating-system services the plug-in and its hosts need, behind
// one interface with a Win32 and a POSIX implementation. Nothing outside
// platform/ includes an operating-system header.
#ifndef TESSALY_PLATFORM_PLATFORM_H
#define TESSALY_PLATFORM_PLATFORM_H

#include <cstdint>
#include <string>

namespace platform {

// An opaque library handle; null means none.
using LibraryHandle = void*;

// Loads the library at `path` (a bare file name uses the platform's search
// order). Returns null on failure. Each successful load must be paired with one
// ReleaseLibrary.
LibraryHandle LoadLibraryFile(const char* path);

// Loads an add-on library of the host's family, never from the current
// directory, and without changing the process's search order. A copy already
// in the process is found first. Win32: a path that is not absolute (a bare
// name among them) is looked for in the host program's directory and the
// system directory only; an absolute path is loaded as given, its own
// dependencies looked for beside it and in the system directory. POSIX: dlopen
// as given; a bare name gets the dynamic loader's search, which never looks in
// the current directory on its own.
LibraryHandle LoadAddonFile(const char* path);

// The address of the export `name` in `library`, or null when it has none.
void* LookUpSymbol(LibraryHandle library, const char* name);

// Drops one reference taken by LoadLibraryFile; a null handle is ignored.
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

// The full path of a loaded module's file; for null, the running program's.
std::string ModuleFilePath(LibraryHandle module);

// For hosts and tests: sets an environment variable of the process.
bool SetEnvVar(const char* name, const char* value);

// For hosts: true when the process's standard input is a terminal (a console
// on Win32), false for a pipe, a file or no input at all.
bool StandardInputIsTerminal();

// For hosts: the same for standard error, where a host shows its progress.
bool StandardErrorIsTerminal();

// For hosts and tests: points `module`'s import of `function` from
// `dll_name` (names compared in any case) at `replacement`. True when the
// import was found and patched. POSIX: nothing to patch, false.
bool PatchModuleImport(LibraryHandle module, const char* dll_name, const char* function,
                       void* replacement);

// The full path of the module that contains this code, as recorded at process
// attach (Win32) or found by address (POSIX). Only the plug-in module links the
// module entry that provides it.
std::string OwnModulePath();

}  // namespace platform

#endif  // TESSALY_PLATFORM_PLATFORM_H
