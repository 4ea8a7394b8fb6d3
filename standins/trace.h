// The stand-in add-on libraries' event trace. When the environment variable
// TESSALY_STANDIN_TRACE names a file, every event appends one line to it:
// fields joined by TAB, texts as they are, a null pointer as "(null)" and a
// pointer that is no text as its address in hex. The file is opened, written and closed
// for each line, so nothing is lost when a library unloads.
#ifndef TESSALY_STANDINS_TRACE_H
#define TESSALY_STANDINS_TRACE_H

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

// Appends `line` and a line feed to the trace file; nothing when no file is named.
void TraceLine(std::string_view line);

// A text as the trace shows it: the text itself, or "(null)".
std::string TraceText(const char* text);

// An address as the trace shows it: "(null)", or "0x" and lower-case hex
// digits, so that a test can tell whose function was handed over. Inline, so
// that the tests format the addresses they expect the same way; without
// printf, which would bring the C library's whole formatter into each
// stand-in.
inline std::string TraceAddress(const void* address) {
  if (address == nullptr) return "(null)";
  char digits[2 + 2 * sizeof(void*)] = {'0', 'x'};
  const std::to_chars_result end =
      std::to_chars(digits + 2, digits + sizeof(digits), reinterpret_cast<uintptr_t>(address), 16);
  return std::string(digits, end.ptr);
}

// A pointer that is no text, function pointers included.
template <typename Pointer>
std::string TracePointer(Pointer pointer) {
  return TraceAddress(reinterpret_cast<const void*>(pointer));
}

// A null text reads as the empty text.
inline std::string_view TextOrEmpty(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

// Writes "<library>\tload" when constructed and "<library>\tunload" when
// destroyed. One namespace-scope object per library gives the load and unload
// events: its constructor runs when the library is loaded and its destructor
// when it is unloaded, on both platforms.
struct LifetimeTrace {
  explicit LifetimeTrace(const char* library_name);
  ~LifetimeTrace();
  LifetimeTrace(const LifetimeTrace&) = delete;
  LifetimeTrace& operator=(const LifetimeTrace&) = delete;

  const char* library;
};

}  // namespace standin

#endif  // TESSALY_STANDINS_TRACE_H
