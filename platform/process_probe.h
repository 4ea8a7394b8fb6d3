// What the process holds of the system's per-process resources, for the tests
// and the soak that check that loading and releasing a library, or serving a
// request, leaves nothing behind. A library of its own (tessaly_process_probe):
// the plug-in never links it.
#ifndef TESSALY_PLATFORM_PROCESS_PROBE_H
#define TESSALY_PLATFORM_PROCESS_PROBE_H

#include <cstdint>

namespace platform {

// One reading of the process's figures.
struct ProcessFigures {
  // The thread-local storage slot the next allocation would get (Win32: the
  // TLS index; POSIX: the pthread key), read by allocating one and freeing it
  // again. Both systems hand out the lowest free slot, so a slot that a
  // released library never freed shows as a higher figure.
  uint32_t next_tls_slot = 0;
  // Open handles (Win32) or file descriptors (POSIX); has_handle_count is
  // false where the system gives no count.
  bool has_handle_count = false;
  uint64_t handle_count = 0;
  // The process's threads; has_thread_count is false where the system gives
  // no count.
  bool has_thread_count = false;
  uint64_t thread_count = 0;
  // Private memory in bytes: the commit charge (Win32), the anonymous resident
  // memory (POSIX).
  uint64_t private_bytes = 0;
};

ProcessFigures ReadProcessFigures();

}  // namespace platform

#endif  // TESSALY_PLATFORM_PROCESS_PROBE_H
