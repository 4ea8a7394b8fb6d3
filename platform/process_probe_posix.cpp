// POSIX implementation of the process figures, from pthread keys and
// /proc/self.
#include <dirent.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "platform/process_probe.h"

namespace platform {

namespace {

// The entries of a folder, less "." and ".."; false when it cannot be read.
bool CountEntries(const char* folder, uint64_t* count) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return false;
  uint64_t entries = 0;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++entries;
  }
  closedir(dir);
  *count = entries;
  return true;
}

// The figure in kB on the /proc/self/status line that starts with `key`, in
// bytes; 0 when the line is missing.
uint64_t StatusKilobytes(const char* key) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  unsigned long long kilobytes = 0;
  const size_t key_length = std::strlen(key);
  while (std::fgets(line, sizeof(line), status) != nullptr) {
    if (std::strncmp(line, key, key_length) == 0 && line[key_length] == ':') {
      std::sscanf(line + key_length + 1, "%llu", &kilobytes);
      break;
    }
  }
  std::fclose(status);
  return kilobytes * 1024;
}

}  // namespace

ProcessFigures ReadProcessFigures() {
  ProcessFigures figures;
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) == 0) {
    figures.next_tls_slot = static_cast<uint32_t>(key);
    pthread_key_delete(key);
  }
  // The descriptor that reads the folder is among its entries.
  figures.has_handle_count = CountEntries("/proc/self/fd", &figures.handle_count);
  if (figures.has_handle_count && figures.handle_count > 0) --figures.handle_count;
  figures.has_thread_count = CountEntries("/proc/self/task", &figures.thread_count);
  figures.private_bytes = StatusKilobytes("RssAnon");
  return figures;
}

}  // namespace platform
