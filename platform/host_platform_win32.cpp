// Win32 implementation of the hosts' and tests' platform services.
#include "platform/host_platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/module_file_win32.h"

namespace platform {

LibraryHandle LoadLibraryFile(const char* path) {
  return reinterpret_cast<LibraryHandle>(LoadLibraryA(path));
}

namespace {

// The system's words for error `code`, without the line end and full stop.
std::string SystemReason(DWORD code) {
  char* message = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text = length > 0 && message != nullptr ? std::string(message, length) : "";
  LocalFree(message);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() && code != 0 ? "error " + std::to_string(code) : text;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
  }
  return wide;
}

// Writes all of `content` to `file`. False with GetLastError's code otherwise.
bool WriteAll(HANDLE file, const std::string& content, DWORD* code) {
  size_t done = 0;
  while (done < content.size()) {
    const size_t rest = content.size() - done;
    const DWORD block = rest > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(rest);
    DWORD wrote = 0;
    if (!WriteFile(file, content.data() + done, block, &wrote, nullptr) || wrote == 0) {
      *code = GetLastError();
      return false;
    }
    done += wrote;
  }
  return true;
}

}  // namespace

std::string LastLoadError() { return SystemReason(GetLastError()); }

std::string ProgramFilePath() { return ModuleFileOf(nullptr); }

bool SetEnvVar(const char* name, const char* value) {
  // Through the C runtime, which also sets the process's environment, so that
  // getenv in every module sees it.
  return _putenv_s(name, value) == 0;
}

// A console answers GetConsoleMode; a pipe, a file and the NUL device do not.
bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void UseBinaryOutputStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool WriteFoundNoReader(int error) {
  if (error == EPIPE) return true;
  // The system's own code of the write that failed, as the C runtime kept it.
  const unsigned long code = _doserrno;
  return error == EINVAL &&
         (code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_BROKEN_PIPE);
}

bool WriteFileWhole(const std::string& path, const std::string& content, int, std::string* error) {
  const std::wstring target = Wide(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = std::strerror(EISDIR);
    return false;
  }
  // A device (NUL, CON) or a pipe is written into as it is; a file on disk
  // is replaced below.
  HANDLE existing = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      DWORD code = 0;
      const bool written = WriteAll(existing, content, &code);
      CloseHandle(existing);
      if (!written) *error = SystemReason(code);
      return written;
    }
    CloseHandle(existing);
  }
  // CREATE_NEW: never a file someone placed under the name first.
  std::random_device seed;
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD code = 0;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = target + L".tmp-" + std::to_wstring(seed());
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    code = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (code != 0 && code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    *error = SystemReason(code);
    return false;
  }
  bool written = WriteAll(file, content, &code);
  if (written && !FlushFileBuffers(file)) {
    written = false;
    code = GetLastError();
  }
  CloseHandle(file);
  // WRITE_THROUGH: the call returns once the rename is on the disk.
  if (written && !MoveFileExW(temporary.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = false;
    code = GetLastError();
  }
  if (!written) {
    DeleteFileW(temporary.c_str());
    *error = SystemReason(code);
  }
  return written;
}

bool PatchModuleImport(LibraryHandle module, const char* dll_name, const char* function,
                       void* replacement) {
  auto* base = static_cast<unsigned char*>(module);
  if (base == nullptr) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return false;
  for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       desc->Name != 0; ++desc) {
    if (_stricmp(reinterpret_cast<const char*>(base + desc->Name), dll_name) != 0) continue;
    // The name table (OriginalFirstThunk) says what each slot of the address
    // table (FirstThunk) was bound to.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (desc->OriginalFirstThunk != 0 ? desc->OriginalFirstThunk : desc->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      DWORD old_protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE,
                          &old_protection)) {
        return false;
      }
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old_protection,
                     &old_protection);
      return true;
    }
  }
  return false;
}

}  // namespace platform
