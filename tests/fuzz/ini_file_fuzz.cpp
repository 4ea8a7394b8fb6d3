// Fuzzes the options file: the input is the text of a file, then, after a
// NUL, changes to put in as NUL-separated triples (section, key, value).
//
// What reads is written back the same: the options read, put into the text
// they came from or into an empty one, read again as those options; the
// changes put in read back as the options read with the changes over them,
// and nothing else moved (sections and keys matched in any case, as the
// reader matches them). Whatever the writer refuses of what was read is
// what the format cannot keep by design: a CR inside a line (which other INI
// readers take as a line end) or a "]" inside a section's name. What is
// refused on reading is refused at the line named: the lines before it
// read, and the text up to and with that line is refused the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessaly_host/store/ini_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzz::Expect;
using hostcli::OptionMap;

// The same options, as a reader sees them: sections and keys match in any
// case of their letters (the spelling a file keeps is the writer's business),
// the values byte for byte.
bool SameOptions(const OptionMap& a, const OptionMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& entry : a) {
    const auto found = b.find(entry.first);
    if (found == b.end() || found->second != entry.second) return false;
  }
  return true;
}

// Whether the writer keeps every option of `options`: nothing the format
// cannot hold.
bool Keepable(const OptionMap& options) {
  for (const auto& option : options) {
    const std::string& section = option.first.first;
    if (section.find_first_of("\r]") != std::string::npos) return false;
    if (option.first.second.find('\r') != std::string::npos) return false;
    if (option.second.find('\r') != std::string::npos) return false;
  }
  return true;
}

void CheckRefusal(const std::string& text, const std::string& error) {
  const size_t number = fuzz::LineNumberIn(error, "line ");
  const size_t start = fuzz::LineStart(text, number);
  Expect(start != std::string::npos, "a refusal names no line of the file: " + error);
  const size_t end = text.find('\n', start);
  OptionMap options;
  std::string again;
  Expect(hostcli::ParseIni(text.substr(0, start), &options, &again),
         "the lines before the line named are refused too: " + again);
  Expect(!hostcli::ParseIni(text.substr(0, end == std::string::npos ? end : end + 1), &options,
                            &again),
         "the text up to the line named reads");
  Expect(again == error, "the text up to the line named is refused otherwise: " + again);
}

// `options` put into `text` and read again.
void CheckWrittenBack(const std::string& text, const OptionMap& options, const char* onto) {
  std::string updated;
  std::string error;
  if (!hostcli::UpdateIni(text, options, &updated, &error)) {
    Expect(!Keepable(options),
           std::string("the options read are refused onto ") + onto + ": " + error);
    return;
  }
  OptionMap again;
  Expect(hostcli::ParseIni(updated, &again, &error),
         std::string("the text written onto ") + onto + " is refused: " + error);
  Expect(SameOptions(again, options),
         std::string("the options written onto ") + onto + " read back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  const std::vector<std::string> pieces = input.Pieces(1);
  const std::string& text = pieces[0];
  OptionMap options;
  std::string error;
  if (!hostcli::ParseIni(text, &options, &error)) {
    CheckRefusal(text, error);
    return 0;
  }
  CheckWrittenBack(text, options, "its own text");
  CheckWrittenBack(std::string(), options, "an empty text");

  OptionMap changes;
  for (size_t i = 1; i < pieces.size(); i += 3) {
    const std::string key = i + 1 < pieces.size() ? pieces[i + 1] : std::string();
    const std::string value = i + 2 < pieces.size() ? pieces[i + 2] : std::string();
    changes[{pieces[i], key}] = value;
  }
  if (changes.empty()) return 0;
  std::string updated;
  if (!hostcli::UpdateIni(text, changes, &updated, &error)) return 0;
  OptionMap expected = options;
  for (const auto& change : changes) expected[change.first] = change.second;
  OptionMap again;
  Expect(hostcli::ParseIni(updated, &again, &error),
         "the text with the changes is refused: " + error);
  Expect(SameOptions(again, expected), "the text with the changes reads back otherwise");
  return 0;
}
