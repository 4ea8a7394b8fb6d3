// Stand-in for tarnwell.dll: "ProcessFolders" walks a page for repeated items
// and calls back once per item. Built without "ProcessFolders" when
// TESSALY_STANDIN_NO_PROCESS is defined, for the missing-export case.
#include <algorithm>
#include <cstdlib>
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
const standin::LifetimeTrace kLifetime("planted-tarnwell");
#else
const standin::LifetimeTrace kLifetime("tarnwell");
#endif

#ifndef TESSALY_STANDIN_NO_PROCESS

constexpr std::string_view kLinkPlace = "%dlnk%";
constexpr int32_t kItemBufferSize = 4096;

// The pattern's fields, each null pointer read as the empty text; a null
// pattern reads as all empty.
struct PatternTexts {
  std::string_view item_marker;
  std::string_view link_prefix;  // LinkMarker before "%dlnk%"
  std::string_view link_suffix;  // LinkMarker behind "%dlnk%"
  bool has_link_place = false;
};

PatternTexts ReadPattern(const ListPattern* pattern) {
  PatternTexts texts;
  if (pattern == nullptr) return texts;
  texts.item_marker = standin::TextOrEmpty(pattern->ItemMarker);
  const std::string_view link = standin::TextOrEmpty(pattern->LinkMarker);
  const size_t place = link.find(kLinkPlace);
  if (place == std::string_view::npos) return texts;
  texts.has_link_place = true;
  texts.link_prefix = link.substr(0, place);
  texts.link_suffix = link.substr(place + kLinkPlace.size());
  return texts;
}

void TracePattern(const char* site, const char* page, int32_t arg3, int32_t arg4,
                  const ListPattern* pattern, int32_t flags, int32_t debug, ItemCallback callback,
                  LogLineFn logLine, void* addQuery, SetResultFn setResult, GetProcFn getProc) {
  const ListPattern none = {};
  const ListPattern& p = pattern != nullptr ? *pattern : none;
  using standin::TracePointer;
  using standin::TraceText;
  standin::TraceLine(
      "ProcessFolders\tsite=" + TraceText(site) + "\tpageLength=" +
      std::to_string(standin::TextOrEmpty(page).size()) + "\targ3=" + std::to_string(arg3) +
      "\targ4=" + std::to_string(arg4) + "\tItemMarker=" + TraceText(p.ItemMarker) +
      "\tItemMarker2=" + TraceText(p.ItemMarker2) + "\tLinkMarker=" + TraceText(p.LinkMarker) +
      "\tLinkMarker2=" + TraceText(p.LinkMarker2) + "\tSizeMarker=" + TraceText(p.SizeMarker) +
      "\tSizeMarker2=" + TraceText(p.SizeMarker2) + "\tCallerName=" + TraceText(p.CallerName) +
      "\tPageLink=" + TraceText(p.PageLink) + "\tflags=" + std::to_string(flags) +
      "\tdebug=" + std::to_string(debug) + "\tcallback=" + TracePointer(callback) +
      "\tlogLine=" + TracePointer(logLine) + "\taddQuery=" + TracePointer(addQuery) +
      "\tsetResult=" + TracePointer(setResult) + "\tgetProc=" + TracePointer(getProc));
}

// The item text inside one item's stretch of the page (from its item marker
// up to the next one): what stands between the link prefix and the link
// suffix. The prefix is looked for from the item marker itself on, so a
// prefix that repeats the item marker matches it. An empty prefix starts the
// item behind the item marker; an empty suffix ends it with the stretch.
bool FindItemText(std::string_view stretch, const PatternTexts& texts, std::string_view* item) {
  size_t begin = texts.item_marker.size();
  if (!texts.link_prefix.empty()) {
    const size_t prefix = stretch.find(texts.link_prefix);
    if (prefix == std::string_view::npos) return false;
    begin = prefix + texts.link_prefix.size();
  }
  size_t end = stretch.size();
  if (!texts.link_suffix.empty()) {
    end = stretch.find(texts.link_suffix, begin);
    if (end == std::string_view::npos) return false;
  }
  *item = stretch.substr(begin, end - begin);
  return true;
}

// Hands one item to the caller's callback and, for a listing that reports to
// the host, the callback's output as a result line.
// The size the callback is told its buffer has: kItemBufferSize, or what
// TESSALY_STANDIN_ITEM_BUFFER_SIZE says (up to kItemBufferSize), so that tests
// can see a callback cut its output.
int32_t AnnouncedBufferSize() {
  const char* setting = std::getenv("TESSALY_STANDIN_ITEM_BUFFER_SIZE");
  if (setting == nullptr || *setting == '\0') return kItemBufferSize;
  const long size = std::strtol(setting, nullptr, 10);
  return static_cast<int32_t>(std::min<long>(size, kItemBufferSize));
}

void ReportItem(std::string_view item_view, ItemCallback callback, SetResultFn setResult) {
  const std::string item(item_view);
  char buffer[kItemBufferSize + 1] = {};
  const int32_t size = AnnouncedBufferSize();
  const int32_t returned = callback(item.c_str(), 0, "", buffer, size);
  buffer[std::max<int32_t>(size, 0)] = '\0';  // whatever the callback did
  standin::TraceLine("Item\t" + item + "\treturned=" + std::to_string(returned) +
                     "\tbuffer=" + buffer);
  if (setResult != nullptr) setResult((std::string(buffer) + "|0").c_str());
}
#endif

}  // namespace

extern "C" {

#ifndef TESSALY_STANDIN_NO_PROCESS
PLG_EXPORT int32_t PLG_CALL ProcessFolders(const char* site, const char* page, int32_t arg3,
                                           int32_t arg4, const ListPattern* pattern, int32_t flags,
                                           int32_t debug, ItemCallback callback, LogLineFn logLine,
                                           void* addQuery, SetResultFn setResult,
                                           GetProcFn getProc) {
  TracePattern(site, page, arg3, arg4, pattern, flags, debug, callback, logLine, addQuery,
               setResult, getProc);
  const PatternTexts texts = ReadPattern(pattern);
  if (texts.item_marker.empty() || !texts.has_link_place || callback == nullptr) return 0;
  const std::string_view text = standin::TextOrEmpty(page);
  int32_t items = 0;
  size_t at = text.find(texts.item_marker);
  while (at != std::string_view::npos) {
    const size_t next = text.find(texts.item_marker, at + texts.item_marker.size());
    const size_t end = next == std::string_view::npos ? text.size() : next;
    std::string_view item;
    if (FindItemText(text.substr(at, end - at), texts, &item)) {
      ReportItem(item, callback, setResult);
      ++items;
    }
    at = next;
  }
  return items;
}

// The export keeps the shape the plug-in calls it with.
static_assert(std::is_same_v<decltype(&ProcessFolders), ProcessFoldersFn>);
#endif

}  // extern "C"
