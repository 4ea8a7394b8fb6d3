#include "plugin/lifecycle.h"

#include "addons/addons.h"
#include "core/host_calls.h"
#include "core/site.h"
#include "core/state.h"
#include "platform/module_entry.h"
#include "platform/platform.h"
#include "text/text.h"

namespace plugin {
namespace {

// Only the low 16 bits of the host's answer count, read as a signed number.
int16_t LowSigned16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// The plug-in module is unloaded while the process goes on: the add-on
// libraries still loaded go with it. The plug-in's texts are freed with the
// module's static objects, which are destroyed after this runs.
void ReleaseAtModuleDetach() { addons::ReleaseLibraries(); }

void LearnHostIdentity() {
  core::g_plugin.host_version = LowSigned16(core::GetVersion());
  if (core::g_plugin.host_version >= core::kFirstNamingHost) {
    core::g_plugin.addon_dir = text::PathPart(core::GetExeName());
    core::g_plugin.plugin_name = core::GetPlgName();
  } else {
    core::g_plugin.addon_dir = core::g_plugin.work_dir;
    // The host knows the plug-in by its file name without ".plg", wherever
    // that stands and in whatever case.
    core::g_plugin.plugin_name = text::ReplaceText(text::FilePart(platform::OwnModulePath()),
                                                   ".plg", "", text::CaseMode::kIgnoreAscii);
  }
}

}  // namespace

std::string RegistrationLine() {
  return std::string("//") + core::kSiteHost + "/\n//" + core::kSiteWwwHost + "/\n" +
         core::kDirectLinkPattern + "|1355";
}

int32_t Init(FetchPageFn fetch_page, LogLineFn log_line, GetProcFn get_proc,
             WriteTextFileFn write_text_file, SetResultFn set_result, int32_t debug,
             const char* work_dir) {
  // First, and on every host: the add-on libraries are loaded only on a
  // request's road, which a registering PlgInit must have opened
  // (core::IsRegistered), so no library is loaded before this hook is set.
  platform::SetModuleDetachHook(&ReleaseAtModuleDetach);
  core::g_plugin.work_dir.assign(text::TextOf(work_dir));
  core::g_plugin.host = core::HostFunctions{};
  core::g_plugin.host.log_line = log_line;
  core::g_plugin.host.write_text_file = write_text_file;
  core::g_plugin.host.set_result = set_result;
  core::g_plugin.host.get_proc = get_proc;
  core::g_plugin.debug_mode = false;

  LearnHostIdentity();

  if (core::g_plugin.host_version >= core::kFirstRegisteringHost) {
    core::g_plugin.debug_mode = (static_cast<uint32_t>(debug) & 0xFFu) != 0;
    core::g_plugin.host.fetch_page = fetch_page;
    core::SetResult(RegistrationLine());
  }
  return 0;
}

int32_t ShowAbout() {
  const std::string about = std::string(core::kTitleLine) + "\r\n" + core::kAboutCredits;
  platform::ShowMessageBox(about.c_str(), "About", platform::kMbOk | platform::kMbIconInformation);
  return 0;
}

}  // namespace plugin
