// The operating-system services that only the hosts and the tests use, never
// the plug-in: a plain library load, a module's file path, the environment,
// the terminal, the files written whole, and the import patching by which a
// host routes the plug-in's message boxes to itself. Library
// tessaly_host_platform, over tessaly_platform.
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

// The access rights WriteFileWhole gives a file it makes (POSIX permission
// bits): kRightsOfNewFiles for those the process gives new files (0666 less
// the umask), kRightsKept for those of the file replaced (else as new
// files), else exactly the bits given. Windows: the folder's, always.
inline constexpr int kRightsOfNewFiles = -1;
inline constexpr int kRightsKept = -2;

// Writes `content` into the file at `path` (UTF-8) so that a crash leaves
// the old file or the new one, never half of either, and nothing that is not
// a file is replaced:
// - `path` is something other than a regular file (a FIFO, a device, a
//   socket, followed through a symlink): written into in place;
// - otherwise a temporary file beside it, created exclusively (it cannot be
//   one that was there) with `rights` from its first instant, written,
//   flushed and synced, renamed over `path` (a symlink itself, not its
//   target: follow links first), and the folder synced.
// The folder must exist. False, with `error` the system's reason, when it
// cannot be written; the temporary file is gone then.
bool WriteFileWhole(const std::string& path, const std::string& content, int rights,
                    std::string* error);

// Points `module`'s import of `function` from `dll_name` (names compared in any
// case) at `replacement`. True when the import was found and patched. POSIX:
// nothing to patch, false.
bool PatchModuleImport(LibraryHandle module, const char* dll_name, const char* function,
                       void* replacement);

}  // namespace platform

#endif  // TESSALY_PLATFORM_HOST_PLATFORM_H
