// Fuzzes PlgOnSuccess: any DescFileName template and saved-file path, after a
// request that handed over one file, for a finished download whose link is
// that file's, another direct link, another link or any bytes. Checked
// against the rules: no template, no file; otherwise one file at the
// template behind the saved file's folder with every "%filename%" replaced by
// the saved file's name, holding the handed-over file's information for its
// own link, nothing for another direct link and the request's for any other
// link; and the entry under the finished download's key is gone afterwards.
//
// Input: two control bytes (bit 0 of the first: a template is stored; the
// second picks the finished link), then NUL-separated pieces: the template,
// the saved file, the finished download's key, the file's address, the page's
// Additional Information, the link when the input gives it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/module_host.h"
#include "tests/naive_text.h"

namespace {

using fuzz::Expect;
using namespace naive;

constexpr char kDetails[] = "https://www.tessaly.com/en-us/download/details.aspx?id=1";
constexpr char kConfirmation[] = "https://www.tessaly.com/en-us/download/confirmation.aspx?id=1";
constexpr char kInfoStart[] = "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">";

// What may stand between two markers without ending the text early.
std::string Without(const std::string& text, const std::string& bytes) {
  std::string kept;
  for (char c : text) {
    if (bytes.find(c) == std::string::npos) kept.push_back(c);
  }
  return kept;
}

int32_t Complete(const std::string& link, const std::string& key, const std::string& saved) {
  return fuzz::Plugin().on_success(link.c_str(), key.c_str(), saved.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  const uint8_t stored = input.Byte();
  const uint8_t link_choice = input.Byte();
  const std::vector<std::string> piece = input.Pieces(6);
  const std::string& name_template = piece[0];
  const std::string& saved = piece[1];
  const std::string& key = piece[2];
  // The address ends at a quote and is cut at 2047 bytes; the section ends
  // at "</ul>" and is cut at 4095.
  const std::string address =
      "https://download.tessaly.com/download/" + Without(piece[3], "\"").substr(0, 2000);
  const std::string section = Without(piece[4], "<").substr(0, 4000);
  // Pages that say they are missing or hold a second file end otherwise.
  for (const std::string& text : {address, section}) {
    if (NaiveFind(text, "the page you requested cannot be found", 1) != 0 ||
        NaiveFind(text, "file-name-view1", 1) != 0) {
      return 0;
    }
  }

  fuzz::ResetHost();
  refhost::HostData& host = refhost::Host();
  if (stored & 1) host.options[{"tessaly_com", "DescFileName"}] = name_template;
  host.pages[kDetails] = refhost::Page{
      "<div class=\"language\">English</div>" + std::string(kInfoStart) + section + "</ul>",
      kDetails, ""};
  host.pages[kConfirmation] =
      refhost::Page{"<span class=\"file-name-view1\"></span>{\"file\":{url:\"" + address + "\"}}",
                    kConfirmation, ""};
  fuzz::Init(0, "/nonexistent/");
  fuzz::Plugin().get_direct_link(kDetails);
  const std::string handed_over = NaiveUrlEncode(address);
  Expect(host.results.size() == 2 && host.results[1] == handed_over + "|0",
         "the file was not handed over");
  const std::string info = "Additional information: " + section + kDetails;

  std::string done_link;
  switch (link_choice % 4) {
    case 0:
      done_link = handed_over;
      break;
    case 1:
      done_link = handed_over + "x";  // another direct link
      break;
    case 2:
      done_link = "https://mirror.example.org/" + piece[3];
      break;
    default:
      done_link = piece[5];
      break;
  }
  // A direct link gets what was kept for it; any other the latest request's.
  const bool direct = NaiveFind(done_link, "/download.tessaly.com/download/", 1) != 0;
  const std::string expected_content = !direct || done_link == handed_over ? info : "";

  Expect(Complete(done_link, key, saved) == 0, "PlgOnSuccess returned other than 0");
  const std::string effective_template = (stored & 1) ? name_template : "";
  if (effective_template.empty()) {
    Expect(host.written_files.empty(), "a file without a template");
  } else {
    const std::string target = NaiveReplace(NaivePathPart(saved) + effective_template, "%filename%",
                                            NaiveFilePart(saved), false);
    Expect(host.written_files.size() == 1, "not one file written");
    Expect(host.written_files[0].first == target,
           "the file at \"" + host.written_files[0].first + "\", not at \"" + target + "\"");
    Expect(host.written_files[0].second == expected_content, "the file holds other information");
  }

  // The key's entry is gone: the file's own link finds nothing once its key
  // was the one finished, and keeps its information otherwise.
  host.written_files.clear();
  host.options[{"tessaly_com", "DescFileName"}] = "i";
  Complete(handed_over, "another key", "f");
  Expect(host.written_files.size() == 1 &&
             host.written_files[0].second == (key == handed_over ? "" : info),
         "the finished download's entry was not the one removed");
  // The store outlives the input: leave it empty for the next one.
  Complete(handed_over, handed_over, "f");
  return 0;
}
