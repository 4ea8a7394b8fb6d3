// Fuzzes the settings form's reply: any bytes as the answers to PlgGetOptions,
// over any stored language list and ForceLanguage. The options written are
// checked against a reader written here from the reading rules: line k of the
// reply holds value k after its first "="; value 1 and value 4 are one
// character each, value 2 a number, and the form comes back while "<custom>"
// is chosen with an empty custom name. Only the four options the dialog owns
// are ever written, and always under the plug-in's name.
//
// Input: a control byte (bit 0: a language list is stored, bit 1: a
// ForceLanguage is stored), then NUL-separated pieces: the first reply, the
// second reply, the stored language list, the stored ForceLanguage.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/options.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/module_host.h"
#include "text/text.h"

namespace {

using fuzz::Expect;

constexpr char kSection[] = "tessaly_com";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

// Value k (from 1): what follows the first "=" of line k; "" for a missing
// line or one without "=".
std::string ValueOf(const std::string& reply, size_t k) {
  const std::vector<std::string> lines = Split(reply, '\n');
  if (k > lines.size()) return "";
  const std::string& line = lines[k - 1];
  const size_t equals = line.find('=');
  return equals == std::string::npos ? "" : line.substr(equals + 1);
}

struct Write {
  std::string key;
  std::string value;
};

// The writes and message boxes that the replies call for.
std::vector<Write> ExpectedWrites(const std::vector<std::string>& replies,
                                  const std::string& language_list, size_t* boxes) {
  const std::vector<std::string> entries = Split(language_list, '|');
  const int64_t count = static_cast<int64_t>(entries.size());
  std::vector<Write> writes;
  *boxes = 0;
  for (const std::string& reply : replies) {
    if (reply.empty()) return writes;  // cancelled
    writes.push_back({"PromptForFiles", ValueOf(reply, 1).substr(0, 1)});
    const int32_t index = text::LowBits32(text::ParseNumber(ValueOf(reply, 2)));
    const std::string custom = ValueOf(reply, 3);
    if (index == count && custom.empty()) {
      ++*boxes;  // and the same form again
      continue;
    }
    if (index <= count + 1) {
      std::string language;
      if (index == count) {
        language = custom;
      } else if (index < count) {
        language = entries[static_cast<size_t>(index < 0 ? 0 : index)];
      }
      writes.push_back({"ForceLanguage", language});
    }
    writes.push_back({"PromptForLanguage", ValueOf(reply, 4).substr(0, 1)});
    writes.push_back({"DescFileName", ValueOf(reply, 5)});
    return writes;
  }
  return writes;  // no reply left: the next showing is cancelled
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  const uint8_t stored = input.Byte();
  const std::vector<std::string> piece = input.Pieces(4);

  fuzz::ResetHost();
  refhost::HostData& host = refhost::Host();
  const std::string language_list = (stored & 1) ? piece[2] : settings::kBuiltInLanguages;
  if (stored & 1) host.options[{kSection, "AvailableLanguages"}] = piece[2];
  if (stored & 2) host.options[{kSection, "ForceLanguage"}] = piece[3];
  host.form_replies = {piece[0], piece[1]};
  fuzz::Init(0, "/nonexistent/");
  host.option_reads.clear();

  Expect(fuzz::Plugin().get_options() == 0, "PlgGetOptions returned other than 0");

  size_t boxes = 0;
  const std::vector<Write> expected = ExpectedWrites({piece[0], piece[1]}, language_list, &boxes);
  Expect(host.option_writes.size() == expected.size(), "another number of options written");
  for (size_t i = 0; i < expected.size(); ++i) {
    const refhost::OptionWrite& written = host.option_writes[i];
    Expect(written.section == kSection, "an option written outside the plug-in's section");
    Expect(written.key == expected[i].key, "option " + written.key + " written out of turn");
    Expect(written.value == expected[i].value,
           "option " + written.key + " written as \"" + written.value + "\"");
  }
  Expect(host.message_boxes.size() == boxes, "another number of validation boxes");
  for (const refhost::MessageBoxCall& box : host.message_boxes) {
    Expect(box.text == "Please enter custom language name!" && box.caption == "Error",
           "another message box");
  }
  // Every showing is the form first built.
  for (const std::string& form : host.forms) {
    Expect(form == host.forms.front(), "the form changed between showings");
  }
  return 0;
}
