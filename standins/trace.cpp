/*
 * Appends trace lines to the named file; LifetimeTrace's constructor and destructor send the load
 * and unload events through the same TraceLine.
 */
#include "standins/trace.h"

#include <cstdio>
#include <cstdlib>

namespace standin {

void TraceLine(std::string_view line) {
  const char* path = std::getenv("TESSALY_STANDIN_TRACE");
  if (path == nullptr || *path == '\0') return;
  // Binary mode: the same bytes on every platform, LF line ends.
  std::FILE* file = std::fopen(path, "ab");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

std::string TraceText(const char* text) { return text == nullptr ? "(null)" : text; }

// Keeps the pointer, not a copy, so the name must still be there for the unload line.
LifetimeTrace::LifetimeTrace(const char* library_name) : library(library_name) {
  TraceLine(std::string(library) + "\tload");
}

LifetimeTrace::~LifetimeTrace() { TraceLine(std::string(library) + "\tunload"); }

}  // namespace standin
