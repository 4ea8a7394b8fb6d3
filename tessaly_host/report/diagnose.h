// tessaly-host diagnose: what the plug-in looked for on each page a link's
// request fetched, found or missing, and where the request stopped and why.
//
// The markers are the plug-in's own (resolve/site_markers.h). Each is looked
// for as a fixed text, the way its searcher takes it: the plug-in's own
// searches exactly, the selection attribute in any letter case, the end of a
// cut behind its start. A list pattern's field with a place-holder (%dlnk%,
// %fsize%) is found where the text before the place-holder stands and the
// text behind it follows on the same line; the place-holder takes the bytes
// between. A marker that is missing gets its nearest near-miss: the longest
// beginning of it that the page holds, with the page's next bytes beside the
// marker's rest, and, for a marker that begins with a tag, the page's tag of
// that name with the most attributes in common.
#ifndef TESSALY_TESSALY_HOST_REPORT_DIAGNOSE_H
#define TESSALY_TESSALY_HOST_REPORT_DIAGNOSE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "resolve/site_markers.h"
#include "tessaly_host/report/link_report.h"

namespace hostcli {

// A place on a page: line and column (in bytes), both from 1.
struct PagePlace {
  size_t line = 0;  // 0: nowhere
  size_t column = 0;
};

struct NearMiss {
  PagePlace at;             // where the held beginning stands
  std::string held;         // the longest beginning of the marker that the page holds
  std::string page_next;    // the page's bytes behind it, up to the line's end, shortened
  std::string marker_rest;  // what the marker has there instead
};

struct SameTag {
  PagePlace at;
  std::string text;  // the tag as the page has it, shortened
};

// What one marker's search found on one page.
struct MarkerScan {
  bool looked = false;  // a search was made (an end has no start to follow otherwise)
  size_t count = 0;     // occurrences, without overlap
  PagePlace first;
  std::vector<PagePlace> also_at;  // the next few occurrences after the first
  PagePlace comment;               // the HTML comment that holds the first occurrence
  bool has_near_miss = false;
  NearMiss near_miss;
  bool has_same_tag = false;
  SameTag same_tag;
  std::string cut;       // for the end of a cut: the text between start and end, shortened
  size_t first_end = 0;  // the byte offset behind the first occurrence
};

// Looks for `marker` on `page` from the byte offset `search_from` on: for
// the end of a cut, the offset behind its start's first occurrence.
MarkerScan ScanMarker(std::string_view page, const resolve::SiteMarker& marker,
                      size_t search_from = 0);

// What the request made of a marker.
enum class MarkerState {
  kFound,         // looked for and there
  kMissing,       // looked for and not there, though the request needs it
  kAbsent,        // not there, as a page that works has it (the not-found text, a selection)
  kNotLookedFor,  // the request ended before it, or took the other branch
};

struct MarkerFinding {
  const resolve::SiteMarker* marker = nullptr;
  MarkerState state = MarkerState::kNotLookedFor;
  MarkerScan scan;
  std::string note;  // a word on the state: why not looked for, what it means here
};

struct PageDiagnosis {
  resolve::MarkerPage kind = resolve::MarkerPage::kDetails;
  const FetchRecord* fetch = nullptr;
  std::vector<MarkerFinding> markers;
};

struct LinkDiagnosis {
  std::vector<PageDiagnosis> pages;
  bool resolved = false;
  std::string stop;                   // where the request stopped and why, one line
  std::vector<std::string> warnings;  // what went wrong without stopping it
};

// Reads the request that `report` saw: each page it fetched (the first the
// details page, the others confirmation pages) against the markers.
LinkDiagnosis DiagnoseLink(const LinkReport& report);

// The diagnosis as text lines for standard output, ending with the stop line.
std::string DiagnosisText(const LinkReport& report, const LinkDiagnosis& diagnosis);

// The diagnosis as one JSON object on one line (fields in the README).
std::string DiagnosisJson(const LinkReport& report, const LinkDiagnosis& diagnosis);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_REPORT_DIAGNOSE_H
