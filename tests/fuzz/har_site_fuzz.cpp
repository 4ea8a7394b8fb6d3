// Fuzzes the reader of browsers' captures (HTTP Archive): the input is the
// capture's text.
//
// A capture that reads is one IsHttpArchive calls so, and its pages,
// recorded as a fixture site and loaded again, come back the same
// (site_recording.h). A capture that is refused is refused as no archive at
// all, or at an entry it holds, named by its number. The same input also
// goes through the base64 decoder, against a plain encoder: what decodes
// encodes back to text that decodes the same, and any bytes encoded decode
// back to themselves.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tessaly_host/pages/har_site.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/site_recording.h"

namespace {

using fuzz::Expect;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 without padding, three bytes to four letters.
std::string Encode(const std::string& bytes) {
  std::string text;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t bits = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 |
                          static_cast<uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(bits >> shift) & 63];
  }
  if (bytes.size() - i == 1) {
    const uint32_t bits = static_cast<uint8_t>(bytes[i]);
    text += kAlphabet[bits >> 2];
    text += kAlphabet[(bits & 3) << 4];
  } else if (bytes.size() - i == 2) {
    const uint32_t bits = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 8 |
                          static_cast<uint8_t>(bytes[i + 1]);
    text += kAlphabet[bits >> 10];
    text += kAlphabet[(bits >> 4) & 63];
    text += kAlphabet[(bits & 15) << 2];
  }
  return text;
}

void CheckBase64(const std::string& input) {
  std::string bytes;
  Expect(hostcli::DecodeBase64(Encode(input), &bytes) && bytes == input,
         "bytes encoded do not decode back");
  Expect(
      hostcli::DecodeBase64(Encode(input) + std::string((3 - input.size() % 3) % 3, '='), &bytes) &&
          bytes == input,
      "bytes encoded with padding do not decode back");
  if (!hostcli::DecodeBase64(input, &bytes)) {
    std::string letters = input.substr(0, input.find_last_not_of('=') + 1);
    Expect(letters.size() % 4 == 1 || letters.find_first_not_of(kAlphabet) != std::string::npos,
           "base64 text is refused");
    return;
  }
  const size_t letters = input.find_last_not_of('=') + 1;
  Expect(bytes.size() == letters * 6 / 8, "base64 text decodes to another number of bytes");
  std::string again;
  Expect(hostcli::DecodeBase64(Encode(bytes), &again) && again == bytes,
         "what base64 text decodes to encodes otherwise");
}

// The number of entries of `content`'s log, if it parses as JSON with a
// log.entries list; -1 otherwise.
long EntryCount(std::string_view content) {
  const nlohmann::json archive =
      nlohmann::json::parse(content.begin(), content.end(), nullptr, false);
  if (!archive.is_object() || !archive.contains("log")) return -1;
  const nlohmann::json& log = archive["log"];
  if (!log.is_object() || !log.contains("entries") || !log["entries"].is_array()) return -1;
  return static_cast<long>(log["entries"].size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  CheckBase64(content);
  std::map<std::string, refhost::Page> pages;
  std::string error;
  if (!hostcli::ReadHttpArchive(content, &pages, &error)) {
    const long entries = EntryCount(content);
    if (entries < 0) {
      Expect(error.rfind("not an HTTP Archive: ", 0) == 0, "no archive is refused otherwise");
    } else {
      const size_t entry = fuzz::LineNumberIn(error, "entry ");
      Expect(entry >= 1 && entry <= static_cast<size_t>(entries),
             "a refusal names no entry of the capture: " + error);
    }
    return 0;
  }
  Expect(hostcli::IsHttpArchive(content), "a capture that reads is not called one");
  fuzz::CheckRecording(pages);
  return 0;
}
