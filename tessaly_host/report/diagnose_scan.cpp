#include "tessaly_host/report/diagnose.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "text/text.h"

namespace hostcli {

namespace {

using resolve::MarkerPage;
using resolve::MarkerSearch;
using resolve::SiteMarker;

constexpr size_t kQuoteBytes = 60;    // of the page, beside a near-miss or in a cut
constexpr size_t kTagBytes = 160;     // of a tag quoted whole
constexpr size_t kFurtherPlaces = 3;  // occurrences named after the first
// A held beginning shorter than this ("<", "</") is on every page: no near-miss.
constexpr size_t kShortestNearMiss = 3;
// The places of a held beginning compared for the nearest near-miss.
constexpr size_t kMostNearMissPlaces = 256;

constexpr size_t kNone = std::string_view::npos;

// ---- Places and quotes ----

// The offset of each line's first byte.
std::vector<size_t> LineStarts(std::string_view page) {
  std::vector<size_t> starts = {0};
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

PagePlace PlaceOf(const std::vector<size_t>& starts, size_t offset) {
  const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  const size_t line = static_cast<size_t>(after - starts.begin());
  return {line, offset - starts[line - 1] + 1};
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `text` on one line, cut after `most` bytes: a quote for a maintainer.
std::string Quote(std::string_view text, size_t most) {
  std::string out;
  for (char c : text.substr(0, most)) {
    out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
  if (text.size() > most) out += "...";
  return out;
}

// The text cut out between two markers, its runs of blanks and line breaks
// as one blank, quoted.
std::string QuoteCut(std::string_view text) {
  std::string squeezed;
  for (char c : text) {
    if (!IsBlank(c)) {
      squeezed += c;
    } else if (!squeezed.empty() && squeezed.back() != ' ') {
      squeezed += ' ';
    }
  }
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return Quote(squeezed, kQuoteBytes);
}

// The page's bytes from `offset` up to its line's end, quoted.
std::string RestOfLine(std::string_view page, size_t offset, size_t most) {
  if (offset >= page.size()) return std::string();
  size_t end = page.find('\n', offset);
  if (end == kNone) end = page.size();
  if (end > offset && page[end - 1] == '\r') --end;
  return Quote(page.substr(offset, end - offset), most);
}

// ---- The searches ----

// A marker as fixed texts: `before` the place-holder and `after` it; a
// marker without one is all `before`.
struct MarkerPieces {
  std::string_view before;
  std::string_view after;
  bool has_place = false;
};

MarkerPieces PiecesOf(const SiteMarker& marker) {
  const std::string_view text = marker.text;
  MarkerPieces pieces{text, std::string_view(), false};
  if (marker.search != MarkerSearch::kListField) return pieces;
  for (std::string_view place :
       {std::string_view(resolve::kLinkPlaceHolder), std::string_view(resolve::kSizePlaceHolder)}) {
    const size_t at = text.find(place);
    if (at == kNone) continue;
    return {text.substr(0, at), text.substr(at + place.size()), true};
  }
  return pieces;
}

// One occurrence of a marker from `from` on: where it begins and ends.
struct Occurrence {
  size_t begin = kNone;
  size_t end = kNone;
};

// `haystack` is the page, lower-cased for a marker that ignores letter case.
Occurrence FindPieces(std::string_view haystack, const MarkerPieces& pieces, size_t from) {
  size_t begin = haystack.find(pieces.before, from);
  while (begin != kNone) {
    const size_t behind = begin + pieces.before.size();
    if (pieces.after.empty()) return {begin, behind};
    size_t line_end = haystack.find('\n', behind);
    if (line_end == kNone) line_end = haystack.size();
    const size_t after = haystack.find(pieces.after, behind);
    if (after != kNone && after + pieces.after.size() <= line_end) {
      return {begin, after + pieces.after.size()};
    }
    begin = haystack.find(pieces.before, begin + 1);
  }
  return {};
}

// The longest beginning of `text` that `haystack` holds from `from` on, up
// to `longest` bytes, and where it first stands. Any beginning of a held
// beginning is held too, so the length is found by halving.
size_t LongestHeldBeginning(std::string_view haystack, std::string_view text, size_t longest,
                            size_t from, size_t* at) {
  size_t held = 0;
  size_t high = std::min(longest, text.size());
  while (held < high) {
    const size_t middle = held + (high - held + 1) / 2;
    if (haystack.find(text.substr(0, middle), from) != kNone) {
      held = middle;
    } else {
      high = middle - 1;
    }
  }
  if (held > 0) *at = haystack.find(text.substr(0, held), from);
  return held;
}

// The length of the longest run of bytes that `a` and `b` both hold.
size_t LongestCommonRun(std::string_view a, std::string_view b) {
  std::vector<size_t> previous(b.size() + 1, 0);
  std::vector<size_t> current(b.size() + 1, 0);
  size_t longest = 0;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : 0;
      longest = std::max(longest, current[j]);
    }
    std::swap(previous, current);
  }
  return longest;
}

// ---- Tags ----

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == ':' || c == '_';
}

// The name of the tag `text` begins with ("" when it begins with none, or
// with a closing tag).
std::string TagName(std::string_view text) {
  if (text.size() < 2 || text[0] != '<') return std::string();
  size_t end = 1;
  while (end < text.size() && IsNameByte(text[end])) ++end;
  return text::LowerAscii(text.substr(1, end - 1));
}

struct Attribute {
  std::string name;
  std::string value;
};

// The attributes of the tag at the start of `tag`, up to its ">" or the end.
std::vector<Attribute> AttributesOf(std::string_view tag) {
  std::vector<Attribute> attributes;
  size_t at = 1;
  while (at < tag.size() && IsNameByte(tag[at])) ++at;
  while (at < tag.size() && tag[at] != '>') {
    while (at < tag.size() && (IsBlank(tag[at]) || tag[at] == '/')) ++at;
    const size_t name_begin = at;
    while (at < tag.size() && !IsBlank(tag[at]) && tag[at] != '=' && tag[at] != '>') ++at;
    if (at == name_begin) {
      ++at;
      continue;
    }
    Attribute attribute{text::LowerAscii(tag.substr(name_begin, at - name_begin)), std::string()};
    if (at < tag.size() && tag[at] == '=') {
      ++at;
      const char quote = at < tag.size() ? tag[at] : '\0';
      if (quote == '"' || quote == '\'') {
        const size_t close = tag.find(quote, at + 1);
        const size_t end = close == kNone ? tag.size() : close;
        attribute.value = std::string(tag.substr(at + 1, end - at - 1));
        at = close == kNone ? tag.size() : close + 1;
      } else {
        const size_t begin = at;
        while (at < tag.size() && !IsBlank(tag[at]) && tag[at] != '>') ++at;
        attribute.value = std::string(tag.substr(begin, at - begin));
      }
    }
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

// How much two tags' attributes have in common: two for a name with its
// value, one for a name alone.
int Likeness(const std::vector<Attribute>& wanted, const std::vector<Attribute>& seen) {
  int score = 0;
  for (const Attribute& want : wanted) {
    int best = 0;
    for (const Attribute& have : seen) {
      if (have.name == want.name) best = std::max(best, have.value == want.value ? 2 : 1);
    }
    score += best;
  }
  return score;
}

// Weighs a common attribute above any run of common bytes.
constexpr int kLikenessWeight = 1000;

// The page's tag of the marker's tag name most like it, from `from` on.
bool FindSameTag(std::string_view page, std::string_view marker_text, size_t from,
                 const std::vector<size_t>& starts, SameTag* same) {
  const std::string name = TagName(marker_text);
  if (name.empty()) return false;
  const std::vector<Attribute> wanted = AttributesOf(marker_text);
  const std::string lower = text::LowerAscii(page);
  const std::string opening = "<" + name;
  int best = -1;
  for (size_t at = lower.find(opening, from); at != kNone; at = lower.find(opening, at + 1)) {
    const size_t behind = at + opening.size();
    if (behind < lower.size() && !IsBlank(lower[behind]) && lower[behind] != '>' &&
        lower[behind] != '/') {
      continue;
    }
    size_t close = page.find('>', behind);
    close = close == kNone ? page.size() : close + 1;
    const std::string_view tag = page.substr(at, close - at);
    // Attributes first; then how much of the marker the text from the tag on holds.
    const int score = Likeness(wanted, AttributesOf(tag)) * kLikenessWeight +
                      static_cast<int>(std::min<size_t>(
                          LongestCommonRun(marker_text, page.substr(at, marker_text.size() + 16)),
                          kLikenessWeight - 1));
    if (score > best) {
      best = score;
      same->at = PlaceOf(starts, at);
      same->text = Quote(tag, kTagBytes);
    }
  }
  return best >= 0;
}

// The HTML comment that holds `offset`, if one does.
PagePlace CommentHolding(std::string_view page, size_t offset, const std::vector<size_t>& starts) {
  if (offset < 4) return {};
  const size_t open = page.rfind("<!--", offset - 1);
  if (open == kNone) return {};
  const size_t close = page.find("-->", open + 4);
  if (close != kNone && close + 3 <= offset) return {};
  return PlaceOf(starts, open);
}

}  // namespace

MarkerScan ScanMarker(std::string_view page, const SiteMarker& marker, size_t search_from) {
  MarkerScan scan;
  scan.looked = true;
  const std::vector<size_t> starts = LineStarts(page);
  const bool any_case = marker.search == MarkerSearch::kIgnoreCase;
  const std::string lowered = any_case ? text::LowerAscii(page) : std::string();
  const std::string lowered_marker = any_case ? text::LowerAscii(marker.text) : std::string();
  const std::string_view haystack = any_case ? std::string_view(lowered) : page;
  MarkerPieces pieces = PiecesOf(marker);
  if (any_case) pieces.before = lowered_marker;

  for (Occurrence found = FindPieces(haystack, pieces, search_from); found.begin != kNone;
       found = FindPieces(haystack, pieces, found.end)) {
    if (scan.count == 0) {
      scan.first = PlaceOf(starts, found.begin);
      scan.first_end = found.end;
      scan.comment = CommentHolding(page, found.begin, starts);
      if (marker.search == MarkerSearch::kCutEnd) {
        scan.cut = QuoteCut(page.substr(search_from, found.begin - search_from));
      }
    } else if (scan.also_at.size() < kFurtherPlaces) {
      scan.also_at.push_back(PlaceOf(starts, found.begin));
    }
    ++scan.count;
    // The end of a cut is the first behind its start; an empty marker would
    // never move on.
    if (marker.search == MarkerSearch::kCutEnd || found.end == found.begin) break;
  }
  if (scan.count > 0) return scan;

  // The near-miss: the longest beginning held; for a field whose text before
  // the place-holder stands whole, that text and what follows it.
  size_t at = kNone;
  size_t held = 0;
  if (pieces.has_place) {
    const size_t whole = haystack.find(pieces.before, search_from);
    if (whole != kNone) {
      at = whole;
      held = pieces.before.size();
    }
  }
  if (at == kNone) {
    const size_t longest = pieces.has_place ? pieces.before.size() : pieces.before.size() - 1;
    held = LongestHeldBeginning(haystack, pieces.before, longest, search_from, &at);
  }
  if (held >= kShortestNearMiss) {
    // Of the places that hold as much, the one whose line goes on most like
    // the marker.
    const std::string_view rest = std::string_view(marker.text).substr(held);
    size_t best = LongestCommonRun(rest, RestOfLine(page, at + held, rest.size() + kQuoteBytes));
    const std::string_view beginning = haystack.substr(at, held);
    size_t tried = 0;
    for (size_t other = haystack.find(beginning, at + 1);
         other != kNone && ++tried < kMostNearMissPlaces;
         other = haystack.find(beginning, other + 1)) {
      const size_t likeness =
          LongestCommonRun(rest, RestOfLine(page, other + held, rest.size() + kQuoteBytes));
      if (likeness > best) {
        best = likeness;
        at = other;
      }
    }
    scan.has_near_miss = true;
    scan.near_miss.at = PlaceOf(starts, at);
    scan.near_miss.held = std::string(page.substr(at, held));
    scan.near_miss.page_next = RestOfLine(page, at + held, kQuoteBytes);
    scan.near_miss.marker_rest = std::string(std::string_view(marker.text).substr(held));
  }
  scan.has_same_tag = FindSameTag(page, marker.text, search_from, starts, &scan.same_tag);
  return scan;
}

namespace {

// ---- The request, page by page ----

const char* PageName(MarkerPage kind) {
  return kind == MarkerPage::kDetails ? "details page" : "confirmation page";
}

MarkerFinding* Finding(PageDiagnosis* page, std::string_view name) {
  for (MarkerFinding& finding : page->markers) {
    if (finding.marker->name == name) return &finding;
  }
  return nullptr;
}

bool OnPage(const MarkerFinding* finding) { return finding->scan.count > 0; }

// "line N `what the page holds there`": the closest the page comes.
std::string Closest(const MarkerScan& scan) {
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

// Every marker of `page` from `first` on: not looked for, for `why`.
void NotLookedFor(PageDiagnosis* page, size_t first, const std::string& why) {
  for (size_t i = first; i < page->markers.size(); ++i) {
    Judge(&page->markers[i], MarkerState::kNotLookedFor, why);
  }
}

void NotLookedFor(PageDiagnosis* page, std::initializer_list<std::string_view> names,
                  const std::string& why) {
  for (std::string_view name : names) Judge(Finding(page, name), MarkerState::kNotLookedFor, why);
}

size_t IndexOf(const PageDiagnosis& page, std::string_view name) {
  for (size_t i = 0; i < page.markers.size(); ++i) {
    if (page.markers[i].marker->name == name) return i;
  }
  return page.markers.size();
}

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

// A text marker whose presence ends the request: there, or absent as it
// should be. True when there.
bool JudgeNotFound(PageDiagnosis* page, const std::string& when_there) {
  MarkerFinding* not_found = Finding(page, "not-found");
  if (!OnPage(not_found)) {
    Judge(not_found, MarkerState::kAbsent, "the page exists");
    return false;
  }
  Judge(not_found, MarkerState::kFound, when_there);
  NotLookedFor(page, IndexOf(*page, "not-found") + 1, "the page does not exist");
  return true;
}

std::string NotFoundStop(const PageDiagnosis& page, const MarkerFinding& not_found,
                         const std::string& meaning) {
  return std::string(PageName(page.kind)) + ": the site's not-found text `" +
         not_found.marker->text + "` at line " + std::to_string(not_found.scan.first.line) + ": " +
         meaning;
}

// Judges the details page; returns why the request stopped there, or "".
std::string JudgeDetailsPage(PageDiagnosis* page, std::vector<std::string>* warnings) {
  if (JudgeNotFound(page, "the link answers %notfound%")) {
    return NotFoundStop(*page, *Finding(page, "not-found"), "the page does not exist");
  }
  MarkerFinding* start = Finding(page, "info-start");
  MarkerFinding* end = Finding(page, "info-end");
  if (OnPage(start)) {
    Judge(start, MarkerState::kFound);
    if (OnPage(end)) {
      Judge(end, MarkerState::kFound);
    } else {
      Judge(end, MarkerState::kMissing, "no Additional Information");
      warnings->push_back("details page: " + NoMarker(*end) + ": no Additional Information");
    }
  } else {
    Judge(start, MarkerState::kMissing, "no Additional Information");
    Judge(end, MarkerState::kNotLookedFor, "no start to end");
    warnings->push_back("details page: " + NoMarker(*start) + ": no Additional Information");
  }
  MarkerFinding* selected = Finding(page, "selected");
  Judge(selected, OnPage(selected) ? MarkerState::kFound : MarkerState::kAbsent,
        OnPage(selected) ? "removed" : "nothing to remove");

  MarkerFinding* english = Finding(page, "english-only");
  MarkerFinding* item = Finding(page, "language-item");
  MarkerFinding* link = Finding(page, "language-link");
  if (OnPage(english)) {
    Judge(english, MarkerState::kFound, "English only: en-us");
    NotLookedFor(page, {"language-item", "language-link"}, "the page offers English only");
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

// Judges a confirmation page; `last` when no other came after it. Returns
// why the request stopped there, or "".
std::string JudgeConfirmationPage(PageDiagnosis* page, bool last, size_t listed,
                                  std::vector<std::string>* warnings) {
  if (JudgeNotFound(page, last ? "in en-US too: %notfound%" : "the en-US page is asked for next")) {
    if (!last) return std::string();
    return NotFoundStop(*page, *Finding(page, "not-found"), "the download is missing in en-US too");
  }
  MarkerFinding* entry = Finding(page, "file-entry");
  const size_t files = entry->scan.count;
  if (files == 0) {
    Judge(entry, MarkerState::kMissing, "no file");
    NotLookedFor(page, IndexOf(*page, "file-entry") + 1, "no file entry");
    return "confirmation page: " + NoMarker(*entry);
  }
  if (files == 1) {
    Judge(entry, MarkerState::kFound, "one file");
    NotLookedFor(page, {"file-item", "file-link", "file-size"}, "one file: no list");
    for (std::string_view name : {"address-start", "address-end"}) {
      MarkerFinding* finding = Finding(page, name);
      if (!finding->scan.looked) {
        Judge(finding, MarkerState::kNotLookedFor, "no start to end");
      } else if (OnPage(finding)) {
        Judge(finding, MarkerState::kFound);
      } else {
        Judge(finding, MarkerState::kMissing, "no address for the file");
        return "confirmation page: one file entry, but " + NoMarker(*finding);
      }
    }
    return std::string();
  }
  Judge(entry, MarkerState::kFound, std::to_string(files) + " files: listed by tarnwell.dll");
  NotLookedFor(page, {"address-start", "address-end"}, "several files: no single address");
  std::string stop;
  for (std::string_view name : {"file-item", "file-link", "file-size"}) {
    MarkerFinding* finding = Finding(page, name);
    if (OnPage(finding)) {
      Judge(finding, MarkerState::kFound);
      if (finding->scan.count != files) {
        warnings->push_back("confirmation page: " + std::to_string(files) + " file entries, " +
                            std::to_string(finding->scan.count) + " " + std::string(name) +
                            " markers");
      }
      continue;
    }
    Judge(finding, MarkerState::kMissing);
    const std::string what = std::to_string(files) + " file entries, but " + NoMarker(*finding);
    if (name == "file-size") {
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

// Why the request ended before any page was read.
std::string StopWithoutPage(const LinkReport& report) {
  if (report.fetches.empty()) {
    if (!report.message_boxes.empty()) {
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
    const bool nearly = scan.has_near_miss && scan.near_miss.held.size() * 2 >=
                                                  std::string_view(finding.marker->text).size();
    if (finding.state == MarkerState::kAbsent &&
        finding.marker->name == std::string_view("not-found") && nearly) {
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

}  // namespace

LinkDiagnosis DiagnoseLink(const LinkReport& report) {
  LinkDiagnosis diagnosis;
  diagnosis.resolved = GaveFileLink(report);
  size_t listed = 0;
  for (const std::string& line : report.results) {
    LinkReport one;
    one.results = {line};
    listed += GaveFileLink(one) ? 1 : 0;
  }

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
  } else if (diagnosis.resolved) {
    diagnosis.stop =
        "resolved: " + std::to_string(listed) + (listed == 1 ? " file link" : " file links");
  } else if (report.fetches.size() == 1) {
    bool cancelled = false;
    for (const FormRecord& form : report.forms) cancelled = cancelled || form.reply.empty();
    diagnosis.stop = cancelled ? "details page read; the language dialog was cancelled"
                               : "details page read, its markers found; the request stopped "
                                 "before the confirmation page" +
                                     LastLogLine(report);
  } else {
    diagnosis.stop =
        "confirmation page read, its markers found; no file link came" + LastLogLine(report);
  }
  return diagnosis;
}

namespace {

const char* StateName(MarkerState state) {
  switch (state) {
    case MarkerState::kFound:
      return "found";
    case MarkerState::kMissing:
      return "missing";
    case MarkerState::kAbsent:
      return "absent";
    default:
      return "not-looked-for";
  }
}

std::string PlaceText(const PagePlace& place) {
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

// One marker's line, and a second one for a missing marker's same tag.
std::string MarkerLines(const MarkerFinding& finding) {
  std::string name = finding.marker->name;
  name.resize(std::max<size_t>(name.size(), 14), ' ');
  std::string state = StateName(finding.state);
  state.resize(std::max<size_t>(state.size(), 14), ' ');
  const MarkerScan& scan = finding.scan;
  std::string line = "  " + name + " " + state;
  std::string words;
  const auto add = [&words](const std::string& part) {
    words += (words.empty() ? "" : "; ") + part;
  };
  if (finding.state == MarkerState::kNotLookedFor) {
    words = finding.note;
    if (scan.count > 0) words += " (on the page at " + PlaceText(scan.first) + ")";
    return line + " " + words + "\n";
  }
  if (scan.count > 0) {
    std::string where = PlaceText(scan.first);
    if (finding.marker->counted || scan.count > 1) {
      where += ", " + std::to_string(scan.count) + (scan.count == 1 ? " time" : " times");
    }
    for (size_t i = 0; i < scan.also_at.size(); ++i) {
      where += (i == 0 ? ", also at " : ", ") + std::to_string(scan.also_at[i].line) + ":" +
               std::to_string(scan.also_at[i].column);
    }
    if (scan.count > 1 + scan.also_at.size()) where += ", ...";
    add(where);
    if (scan.comment.line != 0) {
      add("inside a comment that begins at line " + std::to_string(scan.comment.line));
    }
    if (finding.marker->search == MarkerSearch::kCutEnd) add("cut: `" + scan.cut + "`");
  }
  if (!finding.note.empty()) add(finding.note);
  const bool show_miss = finding.state == MarkerState::kMissing;
  if (show_miss && scan.has_near_miss) {
    add("closest: " + PlaceText(scan.near_miss.at) + " `" + scan.near_miss.held + "` then `" +
        scan.near_miss.page_next + "` where the marker has `" + scan.near_miss.marker_rest + "`");
  } else if (show_miss && scan.looked) {
    add("nothing of it on the page");
  }
  line += words.empty() ? "\n" : " " + words + "\n";
  if (show_miss && scan.has_same_tag) {
    line += std::string(32, ' ') + "same tag: line " + std::to_string(scan.same_tag.at.line) +
            " `" + scan.same_tag.text + "`\n";
  }
  return line;
}

nlohmann::ordered_json PlaceJson(const PagePlace& place) {
  if (place.line == 0) return nullptr;
  return {{"line", place.line}, {"column", place.column}};
}

nlohmann::ordered_json MarkerJson(const MarkerFinding& finding) {
  const MarkerScan& scan = finding.scan;
  nlohmann::ordered_json object;
  object["name"] = finding.marker->name;
  object["text"] = finding.marker->text;
  object["serves"] = finding.marker->serves;
  object["state"] = StateName(finding.state);
  object["note"] = finding.note;
  object["count"] = scan.count;
  object["first"] = PlaceJson(scan.first);
  object["also_at"] = nlohmann::ordered_json::array();
  for (const PagePlace& also : scan.also_at) object["also_at"].push_back(PlaceJson(also));
  object["in_comment"] = PlaceJson(scan.comment);
  object["cut"] = finding.marker->search == MarkerSearch::kCutEnd && scan.count > 0
                      ? nlohmann::ordered_json(scan.cut)
                      : nullptr;
  object["near_miss"] = nullptr;
  if (scan.has_near_miss) {
    object["near_miss"] = {{"line", scan.near_miss.at.line},
                           {"column", scan.near_miss.at.column},
                           {"held", scan.near_miss.held},
                           {"page_next", scan.near_miss.page_next},
                           {"marker_rest", scan.near_miss.marker_rest}};
  }
  object["same_tag"] = nullptr;
  if (scan.has_same_tag) {
    object["same_tag"] = {{"line", scan.same_tag.at.line},
                          {"column", scan.same_tag.at.column},
                          {"text", scan.same_tag.text}};
  }
  return object;
}

std::string FetchLine(const PageDiagnosis& page) {
  const FetchRecord& fetch = *page.fetch;
  std::string line = std::string(PageName(page.kind)) + ": " + fetch.url + " (";
  if (fetch.status != 0) line += "HTTP " + std::to_string(fetch.status) + ", ";
  line += fetch.answered ? std::to_string(fetch.page.text.size()) + " bytes"
                         : "no page: " + Quote(fetch.error, kTagBytes);
  if (fetch.answered && fetch.page.location != fetch.url) {
    line += ", final address " + fetch.page.location;
  }
  return line + ")\n";
}

}  // namespace

std::string DiagnosisText(const LinkReport& report, const LinkDiagnosis& diagnosis) {
  std::string text = "link " + std::to_string(report.position) + ": " + report.link + "\n";
  for (const PageDiagnosis& page : diagnosis.pages) {
    text += FetchLine(page);
    for (const MarkerFinding& finding : page.markers) text += MarkerLines(finding);
  }
  for (const std::string& line : report.results) text += "result: " + line + "\n";
  for (const std::string& warning : diagnosis.warnings) text += "warning: " + warning + "\n";
  return text + report.link + ": " + diagnosis.stop + "\n";
}

std::string DiagnosisJson(const LinkReport& report, const LinkDiagnosis& diagnosis) {
  nlohmann::ordered_json object;
  object["link"] = report.link;
  object["position"] = report.position;
  object["resolved"] = diagnosis.resolved;
  object["results"] = report.results;
  object["pages"] = nlohmann::ordered_json::array();
  for (const PageDiagnosis& page : diagnosis.pages) {
    const FetchRecord& fetch = *page.fetch;
    nlohmann::ordered_json entry;
    entry["page"] = page.kind == MarkerPage::kDetails ? "details" : "confirmation";
    entry["url"] = fetch.url;
    entry["status"] = fetch.status != 0 ? nlohmann::ordered_json(fetch.status) : nullptr;
    entry["bytes"] = fetch.answered ? nlohmann::ordered_json(fetch.page.text.size()) : nullptr;
    entry["location"] = fetch.answered ? nlohmann::ordered_json(fetch.page.location) : nullptr;
    entry["markers"] = nlohmann::ordered_json::array();
    for (const MarkerFinding& finding : page.markers)
      entry["markers"].push_back(MarkerJson(finding));
    object["pages"].push_back(std::move(entry));
  }
  object["warnings"] = diagnosis.warnings;
  object["stop"] = diagnosis.stop;
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace hostcli
