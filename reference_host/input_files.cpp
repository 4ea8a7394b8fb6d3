#include "reference_host/input_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/host_platform.h"

namespace refhost {

bool ReadInputFile(const std::string& path, std::string* content, std::string* error) {
  namespace fs = std::filesystem;
  content->clear();
  std::error_code status;
  // Texts are UTF-8: on Windows, std::filesystem reads a plain narrow string
  // in another code page.
  const fs::file_status kind = fs::status(fs::u8path(path), status);
  if (!fs::exists(kind)) {
    *error = "no such file";
    return false;
  }
  if (status) {
    *error = status.message();
    return false;
  }
  if (fs::is_directory(kind)) {
    *error = "a folder, not a file";
    return false;
  }
  if (!fs::is_regular_file(kind)) {
    *error = "a device, pipe or socket, not a file";
    return false;
  }
  // Refused by its size before a byte of it is held: a file far too large
  // would fill the memory first.
  const uintmax_t size = fs::file_size(fs::u8path(path), status);
  if (!status && size > kMaxInputBytes) {
    *error = LargerThan();
    return false;
  }
  // Room for the whole file at once: grown as it is read, the text would
  // need half as much again while it moves.
  if (!status) content->reserve(static_cast<size_t>(size));
  // Read in blocks, counting: the file may have grown, or been swapped for a
  // device, since it was looked at.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  const bool read = ReadBounded(file, content, error);
  std::fclose(file);
  return read;
}

bool ReadBounded(std::FILE* file, std::string* content, std::string* error, uint64_t max_bytes) {
  content->clear();
  char block[65536];
  bool fits = true;
  for (;;) {
    const size_t got = std::fread(block, 1, sizeof(block), file);
    if (got == 0) break;
    if (content->size() + got > max_bytes) {
      fits = false;
      break;
    }
    content->append(block, got);
  }
  const int read_error = std::ferror(file) ? errno : 0;
  if (!fits) {
    content->clear();
    *error = LargerThan(max_bytes);
    return false;
  }
  if (read_error != 0) {
    content->clear();
    *error = std::string("cannot be read: ") + std::strerror(read_error);
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& content, std::string* error) {
  std::string reason;
  const bool written = platform::WriteFileWhole(path, content, platform::kRightsKept, &reason);
  if (!written && error != nullptr) *error = reason;
  return written;
}

std::string LargerThan(uint64_t max_bytes) {
  return "larger than " + std::to_string(max_bytes >> 20) + " MiB";
}

}  // namespace refhost
