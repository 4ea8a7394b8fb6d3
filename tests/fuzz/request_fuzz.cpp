// Fuzzes whole requests through the real plug-in module and the reference
// host: a host of any version, with services withheld or silent, an add-on
// folder of the stand-ins or their variants without exports, any link, and
// the bytes as the details page, the confirmation page, the final location
// and the language dialog's reply; then the settings form and a finished
// download with a DescFileName template.
//
// Input: eight control bytes, then NUL-separated pieces: the link's language
// segment (or the whole link), the details page, the location, the dialog's
// reply, the confirmation page, the template, the saved file's path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/module_host.h"
#include "text/text.h"

namespace {

using fuzz::Expect;

constexpr char kTitle[] = "Plugin tessaly v 1.6";
// Served as a header of every page: it must never reach the log.
constexpr char kSecret[] = "zq8SECRETq8z";

const char* const kServices[] = {"GetVersion", "GetExeName",  "GetPlgName",
                                 "GetOption",  "SetOption",   "SimpleOptions",
                                 "GetHeaders", "GetLocation", "AddQuery"};

int32_t HostVersion(uint8_t choice, uint16_t raw) {
  const int32_t versions[] = {2049, 1921, 1920, 1355, 1354, 0x10801, 0x8000 | raw, raw};
  return versions[choice % 8];
}

std::string LinkOf(uint8_t shape, const std::string& piece) {
  switch (shape % 6) {
    case 0:
      return "https://www.tessaly.com/" + piece + "/download/details.aspx?id=1";
    case 1:
      return "https://tessaly.com/" + piece + "/DOWNLOADS/Details.aspx?FamilyID=2";
    case 2:
      return "https://download.tessaly.com/download/" + piece;
    case 3:
      return "https://www.tessaly.com/" + piece + "/search";
    default:
      return piece;
  }
}

bool IsPluginResult(const std::string& line) {
  return line == "%notfound%" || (line.size() >= 2 && line.compare(line.size() - 2, 2, "|0") == 0);
}

void CheckRequest(const std::string& link, int32_t returned, size_t log_before,
                  size_t results_before, size_t boxes_before, bool registered) {
  const refhost::HostData& host = refhost::Host();
  if (!registered) {
    Expect(returned == 0 && host.log.size() == log_before, "an unregistered plug-in did work");
    return;
  }
  Expect(host.log.size() > log_before && host.log[log_before] == kTitle,
         "a request did not begin with the title line");
  for (size_t i = log_before; i < host.log.size(); ++i) {
    Expect(host.log[i].find(kSecret) == std::string::npos, "a secret header reached the log");
  }
  for (size_t i = results_before; i < host.results.size(); ++i) {
    Expect(IsPluginResult(host.results[i]), "a result line of no known shape");
  }
  const bool direct = text::FindText(link, "/download.tessaly.com/download/") != 0;
  if (direct) {
    Expect(host.results.size() == results_before + 1 && host.results.back() == link + "|0",
           "a direct link did not come straight back");
    Expect(returned == host.set_result_answer, "a direct link returned another value");
    return;
  }
  const std::string lower = text::LowerText(link);
  const bool details = text::FindText(lower, "/download/details.aspx?id=") != 0 ||
                       text::FindText(lower, "/downloads/details.aspx?familyid=") != 0;
  if (!details) {
    Expect(host.message_boxes.size() == boxes_before + 1 &&
               host.message_boxes.back().text == "This link is not supported by plugin!",
           "an unsupported link without its warning box");
    Expect(returned == host.message_box_answer, "an unsupported link returned another value");
    Expect(host.fetched.empty() && host.results.size() == results_before,
           "an unsupported link was fetched or answered");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  const uint8_t version_choice = input.Byte();
  const uint16_t raw_version = input.Word();
  const uint16_t withheld = input.Word();
  const uint16_t silent = input.Word();
  const uint8_t folder_choice = input.Byte();
  const uint8_t link_shape = input.Byte();
  const uint8_t flags = input.Byte();
  const std::vector<std::string> piece = input.Pieces(7);

  fuzz::ResetHost();
  refhost::HostData& host = refhost::Host();
  host.version = HostVersion(version_choice, raw_version);
  for (size_t i = 0; i < sizeof(kServices) / sizeof(kServices[0]); ++i) {
    if (withheld & (1u << i)) host.withheld_services.insert(kServices[i]);
    if (silent & (1u << i)) host.silent_services.insert(kServices[i]);
  }
  const std::string addon_dir =
      fuzz::FolderOf(static_cast<fuzz::AddonFolder>(folder_choice % fuzz::kAddonFolderCount));
  if (folder_choice & 0x80) {
    host.exe_name = "host.exe";  // an empty AddonDir: the bare names
  } else {
    host.exe_name = addon_dir + "host";
  }
  host.message_box_answer = flags >> 5;
  const std::string link = LinkOf(link_shape, piece[0]);
  const std::string headers = std::string("Set-Cookie: a=") + kSecret + "\r\n c=" + kSecret;
  host.pages[link] = refhost::Page{piece[1], piece[2].empty() ? link : piece[2], headers};
  // Options under every name the plug-in may go by.
  for (const char* section : {"tessaly_com", "tessaly_com.so", ""}) {
    host.options[{section, "PromptForLanguage"}] = (flags & 2) ? "1" : "0";
    host.options[{section, "PromptForFiles"}] = (flags & 4) ? "1" : "0";
    if (flags & 8) host.options[{section, "DescFileName"}] = piece[5];
  }
  host.form_replies = {piece[3]};

  // Hosts before 1921 take the add-on folder from the work folder.
  fuzz::Init(flags & 1, addon_dir);
  const int16_t version16 = static_cast<int16_t>(static_cast<uint16_t>(host.version & 0xFFFF));
  const bool registered = host.withheld_services.count("GetVersion") == 0 && version16 >= 1355;
  const refhost::PluginModule& plugin = fuzz::Plugin();

  size_t log_before = host.log.size();
  size_t results_before = host.results.size();
  size_t boxes_before = host.message_boxes.size();
  int32_t returned = plugin.get_direct_link(link.c_str());
  CheckRequest(link, returned, log_before, results_before, boxes_before, registered);

  // The same request twice more, each time with a page for every
  // confirmation link asked for before: a page that says it is missing then
  // leads to the fallback, and the fallback's link to that page again.
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& url : host.fetched) {
      if (url != link) host.pages[url] = refhost::Page{piece[4], url, headers};
    }
    log_before = host.log.size();
    results_before = host.results.size();
    boxes_before = host.message_boxes.size();
    host.form_replies = {piece[3]};
    returned = plugin.get_direct_link(link.c_str());
    CheckRequest(link, returned, log_before, results_before, boxes_before, registered);
  }

  plugin.get_options();
  const std::string done_link = host.results.empty()
                                    ? piece[0]
                                    : host.results.back().substr(0, host.results.back().find('|'));
  plugin.on_success(done_link.c_str(), piece[0].c_str(), piece[6].c_str());
  plugin.destroy();
  return 0;
}
