// Win32 implementation of the process figures.
#include <windows.h>
// After windows.h, which they build on.
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <vector>

#include "platform/process_probe.h"

namespace platform {

namespace {

// The process's entries in the system's handle table. Wine answers
// GetProcessHandleCount with 0 but keeps this table, so the count is taken
// there when the documented call gives none. False when the table cannot be
// read.
bool CountHandlesInSystemTable(uint64_t* count) {
  constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
  constexpr size_t kLargestTable = size_t{256} << 20;
  std::vector<unsigned char> buffer(size_t{1} << 16);
  for (;;) {
    ULONG written = 0;
    const NTSTATUS status = NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                                     static_cast<ULONG>(buffer.size()), &written);
    if (status == kInfoLengthMismatch && buffer.size() < kLargestTable) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0) return false;
    break;
  }
  const auto* table = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
  const DWORD own_id = GetCurrentProcessId();
  uint64_t own = 0;
  for (ULONG i = 0; i < table->Count; ++i) {
    if (table->Handle[i].OwnerPid == own_id) ++own;
  }
  *count = own;
  return own > 0;
}

bool CountHandles(uint64_t* count) {
  DWORD handles = 0;
  // A running process always holds some handles: none means no count.
  if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) {
    *count = handles;
    return true;
  }
  return CountHandlesInSystemTable(count);
}

bool CountThreads(uint64_t* count) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  THREADENTRY32 entry;
  entry.dwSize = sizeof(entry);
  const DWORD own_id = GetCurrentProcessId();
  uint64_t own = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == own_id) ++own;
    entry.dwSize = sizeof(entry);
  }
  CloseHandle(snapshot);
  *count = own;
  return own > 0;
}

}  // namespace

ProcessFigures ReadProcessFigures() {
  ProcessFigures figures;
  const DWORD index = TlsAlloc();
  if (index != TLS_OUT_OF_INDEXES) {
    figures.next_tls_slot = index;
    TlsFree(index);
  }
  figures.has_handle_count = CountHandles(&figures.handle_count);
  figures.has_thread_count = CountThreads(&figures.thread_count);
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof(memory);
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof(memory))) {
    // The same commit charge on Windows; Wine leaves PrivateUsage at 0 and
    // gives PagefileUsage only.
    figures.private_bytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
  }
  return figures;
}

}  // namespace platform
