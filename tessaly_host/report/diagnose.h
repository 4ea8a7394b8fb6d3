// tessaly-host diagnose: what the plug-in looked for on each page a link's
// request fetched, found or missing, and where the request stopped and why.
//
// Three parts: the scanner looks for each of the plug-in's markers on a page
// (diagnose_scan.h); the judge reads the request page by page by the
// plug-in's own rules (resolve/site_markers.h, site_links.h, page_rules.h)
// and says what each marker meant to it (diagnose_judge.cpp); the renderers
// give that as text or as JSON (diagnose_render.cpp).
#ifndef TESSALY_TESSALY_HOST_REPORT_DIAGNOSE_H
#define TESSALY_TESSALY_HOST_REPORT_DIAGNOSE_H

#include <string>
#include <vector>

#include "resolve/site_markers.h"
#include "tessaly_host/report/diagnose_scan.h"
#include "tessaly_host/report/link_report.h"

namespace hostcli {

// What the request made of a marker.
enum class MarkerState {
  kFound,         // looked for and there
  kMissing,       // looked for and not there, though the request needs it
  kAbsent,        // not there, as a page that works has it (the not-found text, a selection)
  kNotLookedFor,  // the request ended before it, or took the other branch
};

// The state as the lines and --json name it: "found", "missing", ...
const char* StateName(MarkerState state);

struct MarkerFinding {
  const resolve::SiteMarker* marker = nullptr;
  MarkerState state = MarkerState::kNotLookedFor;
  MarkerScan scan;
  std::string note;  // a word on the state: why not looked for, what it means here
};

struct PageDiagnosis {
  resolve::MarkerPage kind = resolve::MarkerPage::kDetails;
  const FetchRecord* fetch = nullptr;
  // One for each of the page's markers, in the order of kSiteMarkers; none
  // for a page that did not come.
  std::vector<MarkerFinding> markers;
};

// "details page" or "confirmation page", as the lines name a page.
inline const char* PageName(resolve::MarkerPage kind) {
  return kind == resolve::MarkerPage::kDetails ? "details page" : "confirmation page";
}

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
