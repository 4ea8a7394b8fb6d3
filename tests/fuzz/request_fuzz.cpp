// Fuzzes a whole request: the bytes become the details page, the confirmation
// page, the final location and the language dialog's reply, and the real
// plug-in module resolves one link over them with the stand-ins.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "reference_host/reference_host.h"
#include "text/text.h"

namespace {

refhost::PluginModule plugin;

// The input's pieces, separated by NUL bytes.
std::vector<std::string> Pieces(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(static_cast<char>(data[i]));
    }
  }
  pieces.resize(5);
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string dir = text::PathPart(platform::ModuleFilePath(nullptr));
  std::string error;
  if (!refhost::LoadPluginModule(dir + "tessaly_com.so", &plugin, &error)) __builtin_trap();
  // The fuzzer cannot follow instrumented code that is unloaded again: keep
  // the add-on libraries in the process for the whole run.
  platform::LoadLibraryFile((dir + "orveladdon.dll").c_str());
  platform::LoadLibraryFile((dir + "tarnwell.dll").c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> piece = Pieces(data, size);
  const std::string link = "https://www.tessaly.com/" + piece[0] + "/download/details.aspx?id=1";
  refhost::ResetHost();
  refhost::HostData& host = refhost::Host();
  host.exe_name = text::PathPart(platform::ModuleFilePath(nullptr)) + "host";
  host.plg_name = "tessaly_com";
  host.pages[link] = refhost::Page{piece[1], piece[2].empty() ? link : piece[2], "X: y"};
  host.options[{"tessaly_com", "PromptForLanguage"}] = "1";
  host.form_replies = {piece[3]};
  refhost::InitPlugin(plugin, 1, "/nonexistent/");
  plugin.get_direct_link(link.c_str());
  // The same request again, now with the last piece as the page of every
  // confirmation link the first pass asked for.
  for (const std::string& url : host.fetched) {
    if (url != link) host.pages[url] = refhost::Page{piece[4], url, ""};
  }
  plugin.get_direct_link(link.c_str());
  plugin.get_options();
  plugin.on_success(piece[4].c_str(), piece[0].c_str(), piece[2].c_str());
  plugin.destroy();
  return 0;
}
