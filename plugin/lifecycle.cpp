#include "plugin/lifecycle.h"

#include "addons/addons.h"
#include "platform/module_entry.h"
#include "platform/platform.h"
#include "plugin/host.h"
#include "plugin/site.h"
#include "plugin/state.h"
#include "text/text.h"

namespace plugin {
namespace {

// Only the low 16 bits of the host's answer count, read as a signed number.
int16_t LowSigned16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

void LearnHostIdentity() {
  g_plugin.host_version = LowSigned16(GetVersion());
  if (g_plugin.host_version >= kFirstNamingHost) {
    g_plugin.addon_dir = text::PathPart(GetExeName());
    g_plugin.plugin_name = GetPlgName();
  } else {
    g_plugin.addon_dir = g_plugin.work_dir;
    // The host knows the plug-in by its file name without ".plg", wherever
    // that stands and in whatever case.
    g_plugin.plugin_name = text::ReplaceText(text::FilePart(platform::OwnModulePath()), ".plg", "",
                                             text::CaseMode::kIgnoreAscii);
  }
}

}  // namespace

std::string RegistrationLine() {
  return std::string("//") + kSiteHost + "/\n//" + kSiteWwwHost + "/\n" + kDirectLinkPattern +
         "|1355";
}

int32_t Init(FetchPageFn fetch_page, LogLineFn log_line, GetProcFn get_proc,
             WriteTextFileFn write_text_file, SetResultFn set_result, int32_t debug,
             const char* work_dir) {
  g_plugin.work_dir.assign(text::TextOf(work_dir));
  g_plugin.host = HostFunctions{};
  g_plugin.host.log_line = log_line;
  g_plugin.host.write_text_file = write_text_file;
  g_plugin.host.set_result = set_result;
  g_plugin.host.get_proc = get_proc;
  g_plugin.debug_mode = false;

  LearnHostIdentity();

  if (g_plugin.host_version >= kFirstRegisteringHost) {
    g_plugin.debug_mode = (static_cast<uint32_t>(debug) & 0xFFu) != 0;
    g_plugin.host.fetch_page = fetch_page;
    SetResult(RegistrationLine());
  }
  return 0;
}

int32_t ShowAbout() {
  const std::string about = std::string(kTitleLine) + "\r\n" + kAboutCredits;
  platform::ShowMessageBox(about.c_str(), "About", platform::kMbOk | platform::kMbIconInformation);
  return 0;
}

}  // namespace plugin

namespace platform {

// The plug-in's texts are freed with the module's static objects, which are
// destroyed after this runs.
void OnModuleDetach() { addons::ReleaseLibraries(); }

}  // namespace platform
