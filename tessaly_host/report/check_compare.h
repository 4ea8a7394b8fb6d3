// tessaly-host check: one link's request as the recording answered it and as
// the pages given answer it now, each read by diagnose (diagnose.h), and
// what differs between the two, change by change.
//
// What is compared: whether the link resolved and where it stopped, its
// result lines by file name, the pages fetched, each marker's state, count,
// comment and line, and the values the page rules make of the markers: the
// languages a details page offers, whether it offers English only, and how
// many files a confirmation page lists (resolve/page_rules.h). A marker's
// line that moves, and a counted marker whose count moves in step with the
// value it makes, change nothing the request does: they are "moved" changes,
// shown only when asked for.
#ifndef TESSALY_TESSALY_HOST_REPORT_CHECK_COMPARE_H
#define TESSALY_TESSALY_HOST_REPORT_CHECK_COMPARE_H

#include <string>
#include <vector>

#include "tessaly_host/report/diagnose.h"
#include "tessaly_host/report/link_report.h"

namespace hostcli {

enum class ChangeKind {
  kOutcome,      // resolved or not, and where the request stopped (subject "stop")
  kResult,       // a result line, by its file's name (subject)
  kPage,         // the page fetched in a place of the request (subject "url")
  kState,        // a marker's state (subject: the marker's name)
  kCount,        // how often a marker occurs
  kComment,      // whether a marker's first occurrence stands inside a comment
  kLine,         // the line of a marker's first occurrence
  kLanguages,    // the language codes a details page offers (subject "languages")
  kEnglishOnly,  // whether a details page offers English only (subject "english_only")
  kFiles,        // how many files a confirmation page lists (subject "files")
};

struct LinkChange {
  ChangeKind kind = ChangeKind::kOutcome;
  std::string page;     // "details", "confirmation", "confirmation 2", ...; "" for the link
  std::string subject;  // the marker's name, or the value's
  std::string before;   // as the recording gave it; "" for nothing
  std::string after;    // as the pages given give it now
  bool moved = false;   // changes nothing the request does
};

// True for the kinds whose subject is a marker.
bool IsMarkerChange(ChangeKind kind);

// The kind as --json names it: "outcome", "result", "page", "state", ...
const char* ChangeKindName(ChangeKind kind);

// One side of a check: the request's report and diagnose's reading of it.
struct CheckSide {
  const LinkReport* report = nullptr;
  const LinkDiagnosis* diagnosis = nullptr;
};

// What differs between the recording's side and the pages' side of one link,
// the link's changes first, then page by page in the order of the request.
std::vector<LinkChange> CompareSides(const CheckSide& recorded, const CheckSide& now);

// The changes as text lines, each "LINK: what changed"; the moved ones only
// with `verbose`. "" when there is nothing to show.
std::string ChangesText(const std::string& link, const CheckSide& recorded, const CheckSide& now,
                        const std::vector<LinkChange>& changes, bool verbose);

// One JSON object on one line: link, resolved_before, resolved_after and
// changes (kind, page, marker or value, before, after), the moved ones only
// with `verbose` (fields in the README).
std::string ChangesJson(const std::string& link, const CheckSide& recorded, const CheckSide& now,
                        const std::vector<LinkChange>& changes, bool verbose);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_REPORT_CHECK_COMPARE_H
