// diagnose's judge: the request read page by page as the plug-in reads it.
// The markers are named by their ids and the decisions are resolve/'s own
// rules (the fallback languages and the details-link rule of site_links.h,
// the file offer of page_rules.h); what the judge adds is what each marker
// meant on the page, and where and why the request stopped.
#include "tessaly_host/report/diagnose.h"

#include <initializer_list>
#include <iterator>

#include "resolve/page_rules.h"
#include "resolve/site_links.h"
#include "resolve/site_markers.h"

namespace hostcli {

namespace {

using resolve::MarkerId;
using resolve::MarkerPage;
using resolve::MarkerSearch;
using resolve::SiteMarker;

// ---- The findings of a page ----

// A page's findings stand in the table's order, one for each of its markers
// (ScanPage), so a marker's finding is at its id's distance from the first.
// An id of the other page falls outside them, where at() throws rather than
// hand the judge another marker.
MarkerFinding* Finding(PageDiagnosis* page, MarkerId id) {
  const size_t first = static_cast<size_t>(page->markers.front().marker->id);
  return &page->markers.at(static_cast<size_t>(id) - first);
}

constexpr MarkerId NotFoundOn(MarkerPage kind) {
  return kind == MarkerPage::kDetails ? MarkerId::kDetailsNotFound
                                      : MarkerId::kConfirmationNotFound;
}

bool OnPage(const MarkerFinding* finding) { return finding->scan.count > 0; }

// "line N `what the page holds there`", with a window's edits: the closest
// the page comes.
std::string Closest(const MarkerScan& scan) {
  if (scan.has_near_miss && scan.near_miss.edits > 0) {
    return "line " + std::to_string(scan.near_miss.at.line) + " " + WindowText(scan.near_miss);
  }
  if (scan.has_near_miss) {
    return "line " + std::to_string(scan.near_miss.at.line) + " `" +
           Quote(scan.near_miss.held, kQuoteBytes) + scan.near_miss.page_next + "`";
  }
  if (scan.has_same_tag) {
    return "line " + std::to_string(scan.same_tag.at.line) + " `" + scan.same_tag.text + "`";
  }
  return "nothing like it on the page";
}

// "no NAME marker `TEXT`; closest: ..."
std::string NoMarker(const MarkerFinding& finding) {
  return std::string("no ") + finding.marker->name + " marker `" + finding.marker->text +
         "`; closest: " + Closest(finding.scan);
}

void Judge(MarkerFinding* finding, MarkerState state, std::string note = std::string()) {
  finding->state = state;
  finding->note = std::move(note);
}

// Every marker of `page` behind `id`: not looked for, for `why`.
void NotLookedForBehind(PageDiagnosis* page, MarkerId id, const std::string& why) {
  for (MarkerFinding* finding = Finding(page, id) + 1;
       finding != page->markers.data() + page->markers.size(); ++finding) {
    Judge(finding, MarkerState::kNotLookedFor, why);
  }
}

void NotLookedFor(PageDiagnosis* page, std::initializer_list<MarkerId> ids,
                  const std::string& why) {
  for (MarkerId id : ids) Judge(Finding(page, id), MarkerState::kNotLookedFor, why);
}

// Looks for each of the page's markers; the end of a cut behind its start,
// when the start is there.
void ScanPage(PageDiagnosis* page) {
  const std::string_view text = page->fetch->page.text;
  const MarkerScan* cut_start = nullptr;
  page->markers.reserve(std::size(resolve::kSiteMarkers));  // cut_start stays put
  for (const SiteMarker& marker : resolve::kSiteMarkers) {
    if (marker.page != page->kind) continue;
    MarkerFinding finding;
    finding.marker = &marker;
    if (marker.search == MarkerSearch::kCutEnd) {
      if (cut_start != nullptr && cut_start->count > 0) {
        finding.scan = ScanMarker(text, marker, cut_start->first_end);
      }
    } else {
      finding.scan = ScanMarker(text, marker);
    }
    page->markers.push_back(std::move(finding));
    if (marker.search == MarkerSearch::kCutStart) cut_start = &page->markers.back().scan;
  }
}

// The not-found text, on either page, whose presence ends the request:
// there, or absent as it should be. True when there.
bool JudgeNotFound(PageDiagnosis* page, const std::string& when_there) {
  const MarkerId id = NotFoundOn(page->kind);
  MarkerFinding* not_found = Finding(page, id);
  if (!OnPage(not_found)) {
    Judge(not_found, MarkerState::kAbsent, "the page exists");
    return false;
  }
  Judge(not_found, MarkerState::kFound, when_there);
  NotLookedForBehind(page, id, "the page does not exist");
  return true;
}

std::string NotFoundStop(PageDiagnosis* page, const std::string& meaning) {
  const MarkerFinding& not_found = *Finding(page, NotFoundOn(page->kind));
  return std::string(PageName(page->kind)) + ": the site's not-found text `" +
         not_found.marker->text + "` at line " + std::to_string(not_found.scan.first.line) + ": " +
         meaning;
}

// ---- The details page ----

// The Additional Information, which the request goes on without.
void JudgeInformation(PageDiagnosis* page, std::vector<std::string>* warnings) {
  MarkerFinding* start = Finding(page, MarkerId::kInfoStart);
  MarkerFinding* end = Finding(page, MarkerId::kInfoEnd);
  if (!OnPage(start)) {
    Judge(start, MarkerState::kMissing, "no Additional Information");
    Judge(end, MarkerState::kNotLookedFor, "no start to end");
    warnings->push_back("details page: " + NoMarker(*start) + ": no Additional Information");
    return;
  }
  Judge(start, MarkerState::kFound);
  if (OnPage(end)) {
    Judge(end, MarkerState::kFound);
    return;
  }
  Judge(end, MarkerState::kMissing, "no Additional Information");
  warnings->push_back("details page: " + NoMarker(*end) + ": no Additional Information");
}

// The page's languages: English only, or a list with a code for each option.
// Returns why the request stopped, or "".
std::string JudgeLanguages(PageDiagnosis* page) {
  MarkerFinding* english = Finding(page, MarkerId::kEnglishOnly);
  MarkerFinding* item = Finding(page, MarkerId::kLanguageItem);
  MarkerFinding* link = Finding(page, MarkerId::kLanguageLink);
  if (OnPage(english)) {
    Judge(english, MarkerState::kFound,
          std::string("English only: ") + resolve::kLanguageIfNotOffered);
    NotLookedFor(page, {MarkerId::kLanguageItem, MarkerId::kLanguageLink},
                 "the page offers English only");
    return std::string();
  }
  if (!OnPage(item)) {
    Judge(english, MarkerState::kMissing, "and no language list either");
    Judge(item, MarkerState::kMissing, "and not English only either");
    Judge(link, MarkerState::kMissing);
    const auto named = [](const MarkerFinding& finding) {
      return std::string(finding.marker->name) + " marker `" + finding.marker->text +
             "` (closest: " + Closest(finding.scan) + ")";
    };
    return "details page: no language marker: neither " + named(*english) + " nor " + named(*item);
  }
  Judge(english, MarkerState::kAbsent, "the page lists its languages");
  Judge(item, MarkerState::kFound, std::to_string(item->scan.count) + " language options");
  if (!OnPage(link)) {
    Judge(link, MarkerState::kMissing, "no language code");
    return "details page: language options, but " + NoMarker(*link);
  }
  Judge(link, MarkerState::kFound);
  return std::string();
}

// Judges the details page; returns why the request stopped there, or "".
std::string JudgeDetailsPage(PageDiagnosis* page, std::vector<std::string>* warnings) {
  if (JudgeNotFound(page, "the link answers %notfound%")) {
    return NotFoundStop(page, "the page does not exist");
  }
  JudgeInformation(page, warnings);
  MarkerFinding* selected = Finding(page, MarkerId::kSelected);
  Judge(selected, OnPage(selected) ? MarkerState::kFound : MarkerState::kAbsent,
        OnPage(selected) ? "removed" : "nothing to remove");
  return JudgeLanguages(page);
}

// ---- The confirmation page ----

// The single file's address, cut out of the page. Returns why the request
// stopped, or "".
std::string JudgeSingleFile(PageDiagnosis* page) {
  Judge(Finding(page, MarkerId::kFileEntry), MarkerState::kFound, "one file");
  NotLookedFor(page, {MarkerId::kFileItem, MarkerId::kFileLink, MarkerId::kFileSize},
               "one file: no list");
  // Both judged: the end, not looked for without a start, says so too.
  std::string stop;
  for (MarkerId id : {MarkerId::kAddressStart, MarkerId::kAddressEnd}) {
    MarkerFinding* finding = Finding(page, id);
    if (!finding->scan.looked) {
      Judge(finding, MarkerState::kNotLookedFor, "no start to end");
    } else if (OnPage(finding)) {
      Judge(finding, MarkerState::kFound);
    } else {
      Judge(finding, MarkerState::kMissing, "no address for the file");
      if (stop.empty()) stop = "confirmation page: one file entry, but " + NoMarker(*finding);
    }
  }
  return stop;
}

// The `files` entries that the list library reads, each with its link and
// size; `listed` of them came back as file links. Returns why the request
// stopped, or "".
std::string JudgeFileList(PageDiagnosis* page, size_t files, size_t listed,
                          std::vector<std::string>* warnings) {
  Judge(Finding(page, MarkerId::kFileEntry), MarkerState::kFound,
        std::to_string(files) + " files: listed by tarnwell.dll");
  NotLookedFor(page, {MarkerId::kAddressStart, MarkerId::kAddressEnd},
               "several files: no single address");
  std::string stop;
  for (MarkerId id : {MarkerId::kFileItem, MarkerId::kFileLink, MarkerId::kFileSize}) {
    MarkerFinding* finding = Finding(page, id);
    if (OnPage(finding)) {
      Judge(finding, MarkerState::kFound);
      if (finding->scan.count != files) {
        warnings->push_back("confirmation page: " + std::to_string(files) + " file entries, " +
                            std::to_string(finding->scan.count) + " " + finding->marker->name +
                            " markers");
      }
      continue;
    }
    Judge(finding, MarkerState::kMissing);
    const std::string what = std::to_string(files) + " file entries, but " + NoMarker(*finding);
    if (id == MarkerId::kFileSize) {
      warnings->push_back("confirmation page: " + what);
    } else if (stop.empty()) {
      stop = "confirmation page: " + what;
    }
  }
  if (stop.empty() && listed < files) {
    warnings->push_back("confirmation page: " + std::to_string(files) + " file entries, " +
                        std::to_string(listed) + " listed");
  }
  return stop;
}

// Judges a confirmation page; `last` when no other came after it. Returns
// why the request stopped there, or "".
std::string JudgeConfirmationPage(PageDiagnosis* page, bool last, size_t listed,
                                  std::vector<std::string>* warnings) {
  const std::string fallback = resolve::kLanguageIfConfirmationMissing;
  if (JudgeNotFound(page, last ? "in " + fallback + " too: %notfound%"
                               : "the " + fallback + " page is asked for next")) {
    if (!last) return std::string();
    return NotFoundStop(page, "the download is missing in " + fallback + " too");
  }
  MarkerFinding* entry = Finding(page, MarkerId::kFileEntry);
  const size_t files = entry->scan.count;
  switch (resolve::FileOfferFor(files)) {
    case resolve::FileOffer::kNoFile:
      Judge(entry, MarkerState::kMissing, "no file");
      NotLookedForBehind(page, MarkerId::kFileEntry, "no file entry");
      return "confirmation page: " + NoMarker(*entry);
    case resolve::FileOffer::kOneFile:
      return JudgeSingleFile(page);
    case resolve::FileOffer::kFileList:
      break;
  }
  return JudgeFileList(page, files, listed, warnings);
}

// ---- The request ----

// Why the request ended before any page was read.
std::string StopWithoutPage(const LinkReport& report) {
  if (report.fetches.empty()) {
    if (!report.message_boxes.empty() && !resolve::IsDetailsLink(report.link)) {
      return "not a details-page link: refused with the box \"" +
             Quote(report.message_boxes.back().text, kTagBytes) + "\"";
    }
    if (!report.results.empty()) return "a direct link: handed back as it is, nothing fetched";
    return "nothing was fetched";
  }
  const FetchRecord& fetch = report.fetches.back();
  const char* page = report.fetches.size() == 1 ? "details page" : "confirmation page";
  if (!fetch.answered)
    return std::string(page) + ": no page came (" + Quote(fetch.error, kTagBytes) + ")";
  return std::string(page) + ": the page was empty";
}

// What a maintainer should look at although the request went its way: a
// marker found only inside a comment, and a not-found text nearly there.
void WarnOfPageShapes(const PageDiagnosis& page, std::vector<std::string>* warnings) {
  for (const MarkerFinding& finding : page.markers) {
    const MarkerScan& scan = finding.scan;
    if (finding.state == MarkerState::kFound && scan.comment.line != 0) {
      warnings->push_back(std::string(PageName(page.kind)) + ": the " + finding.marker->name +
                          " marker at line " + std::to_string(scan.first.line) +
                          " stands inside a comment that begins at line " +
                          std::to_string(scan.comment.line) + ": the site may have retired it");
    }
    const bool nearly = scan.has_near_miss &&
                        scan.near_miss.kept * 2 >= std::string_view(finding.marker->text).size();
    if (finding.state == MarkerState::kAbsent && finding.marker->id == NotFoundOn(page.kind) &&
        nearly) {
      warnings->push_back(std::string(PageName(page.kind)) + ": no not-found text, but " +
                          Closest(scan) +
                          " comes close: if the site reworded it, the page may not exist");
    }
  }
}

std::string LastLogLine(const LinkReport& report) {
  if (report.log.empty()) return std::string();
  return "; last log line: \"" + Quote(report.log.back(), kTagBytes) + "\"";
}

// The result lines that hand the host a file link.
size_t FileLinksListed(const LinkReport& report) {
  size_t listed = 0;
  for (const std::string& line : report.results) {
    LinkReport one;
    one.results = {line};
    listed += GaveFileLink(one) ? 1 : 0;
  }
  return listed;
}

// Where a request that read every page it fetched stopped, when no page
// judged stopped it.
std::string StopAfterPages(const LinkReport& report, const LinkDiagnosis& diagnosis,
                           size_t listed) {
  if (diagnosis.resolved) {
    return "resolved: " + std::to_string(listed) + (listed == 1 ? " file link" : " file links");
  }
  if (report.fetches.size() == 1) {
    bool cancelled = false;
    for (const FormRecord& form : report.forms) cancelled = cancelled || form.reply.empty();
    return cancelled ? "details page read; the language dialog was cancelled"
                     : "details page read, its markers found; the request stopped "
                       "before the confirmation page" +
                           LastLogLine(report);
  }
  return "confirmation page read, its markers found; no file link came" + LastLogLine(report);
}

}  // namespace

LinkDiagnosis DiagnoseLink(const LinkReport& report) {
  LinkDiagnosis diagnosis;
  diagnosis.resolved = GaveFileLink(report);
  const size_t listed = FileLinksListed(report);

  std::string stop;
  bool page_missing = false;
  for (size_t i = 0; i < report.fetches.size(); ++i) {
    PageDiagnosis page;
    page.kind = i == 0 ? MarkerPage::kDetails : MarkerPage::kConfirmation;
    page.fetch = &report.fetches[i];
    if (!page.fetch->answered || page.fetch->page.text.empty()) {
      page_missing = true;
      diagnosis.pages.push_back(std::move(page));
      break;
    }
    ScanPage(&page);
    const bool last = i + 1 == report.fetches.size();
    stop = page.kind == MarkerPage::kDetails
               ? JudgeDetailsPage(&page, &diagnosis.warnings)
               : JudgeConfirmationPage(&page, last, listed, &diagnosis.warnings);
    // What would have stopped the request did not, if it went on to another page.
    if (!last && !stop.empty()) {
      diagnosis.warnings.push_back(stop);
      stop.clear();
    }
    WarnOfPageShapes(page, &diagnosis.warnings);
    diagnosis.pages.push_back(std::move(page));
  }

  if (report.fetches.empty() || page_missing) {
    diagnosis.stop = StopWithoutPage(report);
  } else if (!stop.empty()) {
    diagnosis.stop = stop;
  } else {
    diagnosis.stop = StopAfterPages(report, diagnosis, listed);
  }
  return diagnosis;
}

}  // namespace hostcli
