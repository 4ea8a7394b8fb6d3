#include "reference_host/input_files.h"

#include <filesystem>
#include <fstream>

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
  // Read in blocks, counting: the file may have grown, or been swapped for a
  // device, since it was looked at.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot be opened";
    return false;
  }
  char block[65536];
  for (;;) {
    file.read(block, sizeof(block));
    const auto got = static_cast<size_t>(file.gcount());
    if (got == 0) break;
    if (content->size() + got > kMaxInputBytes) {
      content->clear();
      *error = "larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB";
      return false;
    }
    content->append(block, got);
  }
  if (file.bad()) {
    content->clear();
    *error = "cannot be read";
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  file.close();
  return !file.fail();
}

}  // namespace refhost
