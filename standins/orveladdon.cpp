// Stand-in for orveladdon.dll: "Init" records its call, "ExtractString" cuts
// the text between two markers out of a page. Built without "ExtractString"
// when TESSALY_STANDIN_NO_EXTRACT is defined, for the missing-export case.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/boundary.h"
#include "standins/trace.h"

namespace {

// A planted copy, put where the plug-in must never look, says so as it is
// loaded: its start-up code running is the fault.
#ifdef TESSALY_STANDIN_PLANTED
const standin::LifetimeTrace kLifetime("planted-orveladdon");
#else
const standin::LifetimeTrace kLifetime("orveladdon");
#endif

#ifndef TESSALY_STANDIN_NO_EXTRACT

// The text between the first occurrence of `start_marker` and the next
// occurrence of `end_marker` behind it. False when either is missing; an
// empty marker is never found.
bool FindBetween(std::string_view page, std::string_view start_marker, std::string_view end_marker,
                 std::string_view* between) {
  if (start_marker.empty() || end_marker.empty()) return false;
  const size_t start = page.find(start_marker);
  if (start == std::string_view::npos) return false;
  const size_t from = start + start_marker.size();
  const size_t end = page.find(end_marker, from);
  if (end == std::string_view::npos) return false;
  *between = page.substr(from, end - from);
  return true;
}
#endif

}  // namespace

extern "C" {

PLG_EXPORT int32_t PLG_CALL Init(LogLineFn logLine, WriteTextFileFn writeTextFile,
                                 GetProcFn getProc, int32_t debug, const char* addonDir,
                                 int32_t threadId) {
  standin::TraceLine(
      "Init\tlogLine=" + standin::TracePointer(logLine) +
      "\twriteTextFile=" + standin::TracePointer(writeTextFile) +
      "\tgetProc=" + standin::TracePointer(getProc) + "\tdebug=" + std::to_string(debug) +
      "\taddonDir=" + standin::TraceText(addonDir) + "\tthreadId=" + std::to_string(threadId));
  return 1;
}

#ifndef TESSALY_STANDIN_NO_EXTRACT
// The buffer has room for `size` bytes and the NUL; it is left alone when
// nothing is found.
PLG_EXPORT int32_t PLG_CALL ExtractString(const char* page, const char* startMarker,
                                          const char* endMarker, int32_t one, char* buffer,
                                          int32_t size) {
  std::string_view between;
  const bool found = FindBetween(standin::TextOrEmpty(page), standin::TextOrEmpty(startMarker),
                                 standin::TextOrEmpty(endMarker), &between);
  standin::TraceLine(
      "ExtractString\tpageLength=" + std::to_string(standin::TextOrEmpty(page).size()) +
      "\tstart=" + standin::TraceText(startMarker) + "\tend=" + standin::TraceText(endMarker) +
      "\tone=" + std::to_string(one) + "\tsize=" + std::to_string(size) +
      "\tfound=" + (found ? "1" : "0"));
  if (!found) return 0;
  if (buffer != nullptr) {
    const size_t room = static_cast<size_t>(std::max<int32_t>(size, 0));
    const size_t length = std::min(between.size(), room);
    std::memcpy(buffer, between.data(), length);
    buffer[length] = '\0';
  }
  return 1;
}
#endif

}  // extern "C"

// The exports keep the shapes the plug-in calls them with.
static_assert(std::is_same_v<decltype(&Init), InitFn>);
#ifndef TESSALY_STANDIN_NO_EXTRACT
static_assert(std::is_same_v<decltype(&ExtractString), ExtractStringFn>);
#endif
