// diagnose's scanner: where one of the plug-in's markers (resolve/
// site_markers.h) stands on a page, and, when it is missing, what the page
// holds that comes closest.
//
// Each marker is looked for as a fixed text, the way its searcher takes it:
// the plug-in's own searches exactly, the selection attribute in any letter
// case, the end of a cut behind its start. A list pattern's field with a
// place-holder (%dlnk%, %fsize%) is found where the text before the
// place-holder stands and the text behind it follows on the same line; the
// place-holder takes the bytes between. A marker that is missing gets its
// nearest near-miss, and, for a marker that begins with a tag, the page's
// tag of that name with the most attributes in common. The near-miss is of
// one of two kinds, whichever keeps more of the marker: the longest
// beginning of it that the page holds, with the page's next bytes beside the
// marker's rest; or the window of the page with the fewest edits to it
// (approximate_match.h), which finds an edit inside the marker.
#ifndef TESSALY_TESSALY_HOST_REPORT_DIAGNOSE_SCAN_H
#define TESSALY_TESSALY_HOST_REPORT_DIAGNOSE_SCAN_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "resolve/site_markers.h"

namespace hostcli {

// A place on a page: line and column (in bytes), both from 1.
struct PagePlace {
  size_t line = 0;  // 0: nowhere
  size_t column = 0;
};

// A near-miss of `edits` 0 is a held beginning; one of more edits, a window.
struct NearMiss {
  PagePlace at;  // where the held beginning, or the window, begins
  // The longest beginning of the marker that the page holds; of a window,
  // the beginning that it and the marker have alike (perhaps none).
  std::string held;
  std::string page_next;    // the page's bytes behind it, up to the line's end, shortened
  std::string marker_rest;  // what the marker has there instead
  size_t edits = 0;         // the window's edits to the marker; 0: a held beginning
  std::string window;       // the window as the page has it, whole; "" for a held beginning
  size_t kept = 0;          // of the marker's bytes, the held ones, or the matched less the edits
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

// How much of a page a quote shows: beside a near-miss or in a cut, and of a
// tag, a box's text or an error quoted whole.
inline constexpr size_t kQuoteBytes = 60;
inline constexpr size_t kTagBytes = 160;

// `text` on one line, cut after `most` bytes: a quote for a maintainer.
std::string Quote(std::string_view text, size_t most);

// A window's near-miss as the page has it, with its edits: "`:{href:"` (3 edits)".
std::string WindowText(const NearMiss& near);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_REPORT_DIAGNOSE_SCAN_H
