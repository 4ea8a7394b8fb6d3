// Fuzzes the link lists of --batch-file: the input is the text of a list.
//
// Every link is one line of the text without the blanks around it: not
// empty, no line break in it, no blank at either end, not a comment (a line
// starting with "#" or ";"). Written back one a line (after an empty line,
// as a byte order mark counts only at a file's start), they read back the
// same, in order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessaly_host/run/link_inputs.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzz::Expect;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> links = hostcli::LinksOf(text);
  size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  Expect(links.size() <= lines, "more links than lines");
  std::string written;
  for (const std::string& link : links) {
    Expect(!link.empty(), "an empty link");
    Expect(link.find('\n') == std::string::npos, "a link holds a line break");
    Expect(!IsBlank(link.front()) && !IsBlank(link.back()), "a link has a blank at an end");
    Expect(link.front() != '#' && link.front() != ';', "a comment line is a link: " + link);
    Expect(text.find(link) != std::string::npos, "a link is nowhere in the text: " + link);
    written += "\n" + link;
  }
  Expect(hostcli::LinksOf(written) == links, "the links written one a line read back otherwise");
  return 0;
}
