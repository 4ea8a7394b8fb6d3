// The six exports: the only functions the module shows the host. Each hands
// over to the part that does its work.
#include "addons/addons.h"
#include "plugin/boundary.h"
#include "plugin/lifecycle.h"
#include "resolve/dispatch.h"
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

int32_t PLG_CALL PlgGetOptions(void) { return 0; }

int32_t PLG_CALL PlgOnSuccess(const char* /*doneLink*/, const char* /*doneKey*/,
                              const char* /*savedFile*/) {
  return 0;
}

}  // extern "C"
