// The operating-system services that only the hosts and the tests use, never
// the plug-in: a plain library load, a module's file path, the environment,
// the terminal, and the import patching by which a host routes the plug-in's
// message boxes to itself. Library tessaly_host_platform, over tessaly_platform.
#ifndef TESSALY_PLATFORM_HOST_PLATFORM_H
#define TESSALY_PLATFORM_HOST_PLATFORM_H

#include <string>

#include "platform/platform.h"

namespace platform {

// Loads the library at `path` (a bare file name uses the platform's search
// order). Returns null on failure. Each successful load must be paired with one
// ReleaseLibrary.
LibraryHandle LoadLibraryFile(const char* path);

// Why the last LoadLibraryFile or LoadAddonFile of this thread failed, in the
// loader's words (dlerror, FormatMessage); "" when it does not say.
std::string LastLoadError();

// The full path of the running program's file.
std::string ProgramFilePath();

// Sets an environment variable of the process.
bool SetEnvVar(const char* name, const char* value);

// True when the process's standard input is a terminal (a console on Win32),
// false for a pipe, a file or no input at all.
bool StandardInputIsTerminal();

// The same for standard error, where a host shows its progress.
bool StandardErrorIsTerminal();

// Standard output and standard error written byte for byte: Win32 leaves a
// line end alone instead of making it CR LF, so that both builds write the
// same bytes (a console shows an LF alone as a new line). POSIX: nothing to do.
void UseBinaryOutputStreams();

// True when a write to a standard stream failed, with errno `error`,
// because the stream is a pipe whose reader has gone. POSIX: EPIPE. Win32:
// EPIPE too, or a pipe error of the system that the C runtime reports as
// EINVAL (the pipe being closed, or no process at its other end).
bool WriteFoundNoReader(int error);

// Points `module`'s import of `function` from `dll_name` (names compared in any
// case) at `replacement`. True when the import was found and patched. POSIX:
// nothing to patch, false.
bool PatchModuleImport(LibraryHandle module, const char* dll_name, const char* function,
                       void* replacement);

}  // namespace platform

#endif  // TESSALY_PLATFORM_HOST_PLATFORM_H
