/*
 * Works out the run's folders from the program's own path and makes the work folder. The lookups
 * return a path even when nothing is there, so a missing file shows only when it is used.
 * MakeWorkFolder alone reports failure, by its result.
 */
#include "tessaly_host/run/places.h"

#include <random>
#include <system_error>

#include "platform/host_platform.h"

namespace hostcli {

namespace fs = std::filesystem;

fs::path ProgramDirectory() { return fs::u8path(platform::ProgramFilePath()).parent_path(); }

fs::path RuntimeDirectory(const fs::path& program_dir) {
  std::error_code status;
  if (fs::exists(program_dir / kPluginFile, status)) return program_dir;
  // For a program in /usr/bin this is /usr/lib/tessaly-host.
  const fs::path installed = program_dir.parent_path() / "lib" / "tessaly-host";
  if (fs::exists(installed / kPluginFile, status)) return installed;
  return program_dir;
}

fs::path BundledSite(const fs::path& program_dir) {
  return program_dir.parent_path() / "share" / "tessaly-host" / "site" / "manifest.txt";
}

namespace {

// A fresh, empty folder for the plug-in's files; empty path on failure.
fs::path MakeTemporaryFolder() {
  std::error_code status;
  const fs::path base = fs::temp_directory_path(status);
  if (status) return fs::path();
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("tessaly-host-" + std::to_string(seed()));
    // False for a name that already exists, so an existing folder is not taken over; another
    // number is tried, up to 100 times.
    if (fs::create_directory(candidate, status)) return candidate;
  }
  return fs::path();
}

}  // namespace

bool MakeWorkFolder(const hostcli::Invocation& in, fs::path* folder) {
  if (in.work_dir.empty()) {
    *folder = MakeTemporaryFolder();
    return !folder->empty();
  }
  std::error_code status;
  fs::create_directories(fs::u8path(in.work_dir), status);
  *folder = fs::absolute(fs::u8path(in.work_dir), status);
  // absolute() has reset `status` by now, so a folder that could not be made is caught by
  // is_directory.
  return !status && fs::is_directory(*folder, status);
}

}  // namespace hostcli
