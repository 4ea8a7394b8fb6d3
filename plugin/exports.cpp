// The six exports: the only functions the module shows the host. Each hands
// over to the part that does its work.
#include "addons/addons.h"
#include "completion/on_success.h"
#include "core/boundary.h"
#include "core/host_calls.h"
#include "plugin/lifecycle.h"
#include "resolve/dispatch.h"
#include "settings/settings.h"
#include "text/text.h"

static_assert(sizeof(void*) != 4 || sizeof(ListPattern) == 32,
              "ListPattern is eight pointers with nothing between them");

extern "C" {

int32_t PLG_CALL PlgInit(FetchPageFn fetchPage, void* /*unused*/, LogLineFn logLine,
                         GetProcFn getProc, WriteTextFileFn writeTextFile, SetResultFn setResult,
                         int32_t debug, const char* workDir) {
  return plugin::Init(fetchPage, logLine, getProc, writeTextFile, setResult, debug, workDir);
}

int32_t PLG_CALL PlgDestroy(void) {
  addons::ReleaseLibraries();
  return 0;
}

int32_t PLG_CALL PlgGetAbout(void) { return plugin::ShowAbout(); }

int32_t PLG_CALL PlgGetDirectLink(const char* link) {
  return resolve::GetDirectLink(text::TextOf(link));
}

int32_t PLG_CALL PlgGetOptions(void) { return settings::ShowSettingsForm(); }

int32_t PLG_CALL PlgOnSuccess(const char* doneLink, const char* doneKey, const char* savedFile) {
  // Options and the host's files need a completed PlgInit.
  if (!core::HasHost()) return 0;
  return completion::OnDownloadFinished(std::string(text::TextOf(doneLink)),
                                        std::string(text::TextOf(doneKey)),
                                        std::string(text::TextOf(savedFile)));
}

}  // extern "C"
