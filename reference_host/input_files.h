// Whole files in and out, for the reference host and the programs built on
// it: bounded reading of an input file, a pipe or standard input, and
// byte-exact writing.
#ifndef TESSALY_REFERENCE_HOST_INPUT_FILES_H
#define TESSALY_REFERENCE_HOST_INPUT_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace refhost {

// The most that any input file may hold: a site's manifest and pages, and
// tessaly-host's options and answers.
inline constexpr uint64_t kMaxInputBytes = uint64_t{256} << 20;

// Reads the regular file at `path` whole, byte for byte. False, with `error`
// saying why in a few words (missing, a folder, a device or pipe, larger
// than kMaxInputBytes, which its size tells before it is read; the system's
// reason when it cannot be opened or read), for anything else.
bool ReadInputFile(const std::string& path, std::string* content, std::string* error);

// Reads `file` from where it stands to its end, in blocks, counting: a
// regular file, a pipe, a terminal. False, with `content` empty and `error`
// saying why (larger than `max_bytes`; the system's reason when it cannot be
// read), for anything else. The caller closes `file`.
bool ReadBounded(std::FILE* file, std::string* content, std::string* error,
                 uint64_t max_bytes = kMaxInputBytes);

// What a reader says of an input beyond `max_bytes`: "larger than 256 MiB".
std::string LargerThan(uint64_t max_bytes = kMaxInputBytes);

// Writes `content` to `path` exactly as given, with no line-end translation,
// as platform::WriteFileWhole does: a file there is replaced in one step and
// keeps its access rights, a FIFO or a device is written into, a missing
// folder is not made. False when it cannot be written whole, with the
// system's reason in `error` when that is not null.
bool WriteWholeFile(const std::string& path, const std::string& content,
                    std::string* error = nullptr);

}  // namespace refhost

#endif  // TESSALY_REFERENCE_HOST_INPUT_FILES_H
