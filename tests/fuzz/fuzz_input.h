// Reading a fuzz input: NUL-separated pieces, and control bytes taken one at
// a time from the front (zero once they run out), so that every input means
// something and a short one stays short.
#ifndef TESSALY_TESTS_FUZZ_FUZZ_INPUT_H
#define TESSALY_TESTS_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct Input {
  const uint8_t* data;
  size_t size;

  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

  // The rest, cut at each NUL, with at least `count` pieces (the missing
  // ones empty).
  std::vector<std::string> Pieces(size_t count) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        pieces.emplace_back();
      } else {
        pieces.back().push_back(static_cast<char>(data[i]));
      }
    }
    if (pieces.size() < count) pieces.resize(count);
    size = 0;
    return pieces;
  }
};

// Ends the run with a message: the fuzzer and the replay both see a crash.
[[noreturn]] void Finding(const std::string& what);

inline void Expect(bool ok, const std::string& what) {
  if (!ok) Finding(what);
}

// Where line `number` (from 1) of `text` starts, its lines ended by LF;
// npos when the text has fewer lines.
inline size_t LineStart(const std::string& text, size_t number) {
  size_t start = 0;
  for (size_t line = 1; line < number; ++line) {
    start = text.find('\n', start);
    if (start == std::string::npos || start + 1 >= text.size()) return std::string::npos;
    ++start;
  }
  return number >= 1 && start < text.size() ? start : std::string::npos;
}

// The line number at the start of `message` after `before` ("line 12 ..."
// gives 12 for "line "); 0 when there is none.
inline size_t LineNumberIn(const std::string& message, const std::string& before) {
  if (message.compare(0, before.size(), before) != 0) return 0;
  size_t number = 0;
  for (size_t i = before.size(); i < message.size() && i < before.size() + 9; ++i) {
    if (message[i] < '0' || message[i] > '9') break;
    number = number * 10 + static_cast<size_t>(message[i] - '0');
  }
  return number;
}

}  // namespace fuzz

#endif  // TESSALY_TESTS_FUZZ_FUZZ_INPUT_H
