// check's comparison: the two sides of a link read alike, page by page, and
// every difference one LinkChange. The values of a page come from the
// diagnosis (the markers' states and counts, the scanner's places) and from
// the page rules, as the plug-in reads the page.
#include "tessaly_host/report/check_compare.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "resolve/site_markers.h"

namespace hostcli {

namespace {

using resolve::MarkerId;
using resolve::MarkerPage;

// ---- A side's values ----

// "details" for the first page, "confirmation" for the second, then
// "confirmation 2", "confirmation 3", ... for the confirmation pages asked
// for next.
std::string PageLabel(size_t index) {
  if (index == 0) return "details";
  return index == 1 ? "confirmation" : "confirmation " + std::to_string(index);
}

const PageDiagnosis* PageAt(const CheckSide& side, size_t index) {
  const std::vector<PageDiagnosis>& pages = side.diagnosis->pages;
  return index < pages.size() ? &pages[index] : nullptr;
}

// What came for the page: its address, and a word when no page or an empty
// one came.
std::string FetchedText(const PageDiagnosis* page) {
  if (page == nullptr) return std::string();
  const FetchRecord& fetch = *page->fetch;
  if (!fetch.answered) return fetch.url + " (no page: " + fetch.error + ")";
  if (fetch.page.text.empty()) return fetch.url + " (an empty page)";
  return fetch.url;
}

const MarkerFinding* FindingOf(const PageDiagnosis& page, MarkerId id) {
  for (const MarkerFinding& finding : page.markers) {
    if (finding.marker->id == id) return &finding;
  }
  return nullptr;
}

// True when the page was read and is no not-found page: its values count.
bool PageExists(const PageDiagnosis& page) {
  const MarkerId not_found = page.kind == MarkerPage::kDetails ? MarkerId::kDetailsNotFound
                                                               : MarkerId::kConfirmationNotFound;
  const MarkerFinding* finding = FindingOf(page, not_found);
  return finding != nullptr && finding->state != MarkerState::kFound;
}

bool FoundOn(const PageDiagnosis& page, MarkerId id) {
  const MarkerFinding* finding = FindingOf(page, id);
  return finding != nullptr && finding->state == MarkerState::kFound;
}

size_t CountOn(const PageDiagnosis& page, MarkerId id) {
  const MarkerFinding* finding = FindingOf(page, id);
  return finding == nullptr ? 0 : finding->scan.count;
}

// The byte offset of `place` on `text`.
size_t OffsetOf(std::string_view text, const PagePlace& place) {
  size_t offset = 0;
  for (size_t line = 1; line < place.line && offset < text.size(); ++line) {
    const size_t end = text.find('\n', offset);
    if (end == std::string_view::npos) return text.size();
    offset = end + 1;
  }
  return std::min(text.size(), offset + place.column - 1);
}

// The codes the details page's language options give, in their order: what
// the place-holder of the language-link field takes at each place the
// scanner finds the field.
std::vector<std::string> LanguagesOffered(const PageDiagnosis& page) {
  std::vector<std::string> codes;
  if (!FoundOn(page, MarkerId::kLanguageLink)) return codes;
  const resolve::SiteMarker& marker = resolve::MarkerOf(MarkerId::kLanguageLink);
  const std::string_view field = marker.text;
  const size_t place = field.find(resolve::kLinkPlaceHolder);
  const size_t before = place;
  const size_t after = field.size() - place - std::string_view(resolve::kLinkPlaceHolder).size();
  const std::string_view text = page.fetch->page.text;
  for (size_t from = 0; from < text.size();) {
    const MarkerScan scan = ScanMarker(text, marker, from);
    if (scan.count == 0) break;
    const size_t begin = OffsetOf(text, scan.first) + before;
    const size_t end = scan.first_end - after;
    codes.emplace_back(text.substr(begin, end > begin ? end - begin : 0));
    from = scan.first_end;
  }
  return codes;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// ---- The result lines, by file name ----

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The name a link gives its file: its last path segment without a query,
// its %XX escapes undone.
std::string FileNameOf(const std::string& link) {
  std::string_view path = link;
  path = path.substr(0, path.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path = path.substr(slash + 1);
  std::string name;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && HexDigit(path[i + 1]) >= 0 &&
        HexDigit(path[i + 2]) >= 0) {
      name += static_cast<char>(HexDigit(path[i + 1]) * 16 + HexDigit(path[i + 2]));
      i += 2;
    } else {
      name += path[i];
    }
  }
  return name;
}

// Each result line under the name of the file it links to ("LINK|SIZE"),
// or under itself for a line that links to none; a name met again gets its
// number.
std::vector<std::pair<std::string, std::string>> ResultsByName(const LinkReport& report) {
  std::vector<std::pair<std::string, std::string>> named;
  for (const std::string& line : report.results) {
    LinkReport one;
    one.results = {line};
    const size_t bar = line.rfind('|');
    std::string name = GaveFileLink(one) && bar != std::string::npos && bar > 0
                           ? FileNameOf(line.substr(0, bar))
                           : line;
    const std::string first = name;
    for (int again = 2; std::any_of(named.begin(), named.end(),
                                    [&name](const auto& entry) { return entry.first == name; });
         ++again) {
      name = first + " (" + std::to_string(again) + ")";
    }
    named.emplace_back(name, line);
  }
  return named;
}

std::string LineNamed(const std::vector<std::pair<std::string, std::string>>& named,
                      const std::string& name) {
  for (const auto& entry : named) {
    if (entry.first == name) return entry.second;
  }
  return std::string();
}

void CompareResults(const CheckSide& recorded, const CheckSide& now,
                    std::vector<LinkChange>* changes) {
  const auto before = ResultsByName(*recorded.report);
  const auto after = ResultsByName(*now.report);
  for (const auto& entry : before) {
    const std::string then = LineNamed(after, entry.first);
    if (then != entry.second) {
      changes->push_back({ChangeKind::kResult, "", entry.first, entry.second, then, false});
    }
  }
  for (const auto& entry : after) {
    if (LineNamed(before, entry.first).empty()) {
      changes->push_back({ChangeKind::kResult, "", entry.first, "", entry.second, false});
    }
  }
}

// ---- A page's markers and values ----

// The count that a counted marker of `page` makes its value of: the
// language options on the details page, the file entries on a confirmation
// page.
size_t ValueCount(const PageDiagnosis& page) {
  return page.kind == MarkerPage::kDetails ? CountOn(page, MarkerId::kLanguageItem)
                                           : CountOn(page, MarkerId::kFileEntry);
}

std::string CommentText(const MarkerScan& scan) {
  return scan.comment.line == 0 ? "no" : "line " + std::to_string(scan.comment.line);
}

void CompareMarkers(const std::string& label, const PageDiagnosis& before,
                    const PageDiagnosis& after, std::vector<LinkChange>* changes) {
  for (size_t i = 0; i < before.markers.size() && i < after.markers.size(); ++i) {
    const MarkerFinding& then = before.markers[i];
    const MarkerFinding& now = after.markers[i];
    const std::string name = then.marker->name;
    if (then.state != now.state) {
      changes->push_back(
          {ChangeKind::kState, label, name, StateName(then.state), StateName(now.state), false});
      continue;
    }
    if (then.state != MarkerState::kFound) continue;
    if (then.scan.count != now.scan.count) {
      const bool in_step = then.marker->counted && then.scan.count == ValueCount(before) &&
                           now.scan.count == ValueCount(after);
      changes->push_back({ChangeKind::kCount, label, name, std::to_string(then.scan.count),
                          std::to_string(now.scan.count), in_step});
    }
    if ((then.scan.comment.line == 0) != (now.scan.comment.line == 0)) {
      changes->push_back({ChangeKind::kComment, label, name, CommentText(then.scan),
                          CommentText(now.scan), false});
    }
    if (then.scan.first.line != now.scan.first.line) {
      changes->push_back({ChangeKind::kLine, label, name, std::to_string(then.scan.first.line),
                          std::to_string(now.scan.first.line), true});
    }
  }
}

void CompareValues(const std::string& label, const PageDiagnosis& before,
                   const PageDiagnosis& after, std::vector<LinkChange>* changes) {
  if (!PageExists(before) || !PageExists(after)) return;
  if (before.kind == MarkerPage::kConfirmation) {
    const size_t then = CountOn(before, MarkerId::kFileEntry);
    const size_t now = CountOn(after, MarkerId::kFileEntry);
    if (then != now) {
      changes->push_back(
          {ChangeKind::kFiles, label, "files", std::to_string(then), std::to_string(now), false});
    }
    return;
  }
  const bool english_then = FoundOn(before, MarkerId::kEnglishOnly);
  const bool english_now = FoundOn(after, MarkerId::kEnglishOnly);
  if (english_then != english_now) {
    changes->push_back({ChangeKind::kEnglishOnly, label, "english_only",
                        english_then ? "yes" : "no", english_now ? "yes" : "no", false});
    return;
  }
  const std::string then = Joined(LanguagesOffered(before));
  const std::string now = Joined(LanguagesOffered(after));
  if (then != now)
    changes->push_back({ChangeKind::kLanguages, label, "languages", then, now, false});
}

}  // namespace

bool IsMarkerChange(ChangeKind kind) {
  return kind == ChangeKind::kState || kind == ChangeKind::kCount || kind == ChangeKind::kComment ||
         kind == ChangeKind::kLine;
}

const char* ChangeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kOutcome:
      return "outcome";
    case ChangeKind::kResult:
      return "result";
    case ChangeKind::kPage:
      return "page";
    case ChangeKind::kState:
      return "state";
    case ChangeKind::kCount:
      return "count";
    case ChangeKind::kComment:
      return "comment";
    case ChangeKind::kLine:
      return "line";
    case ChangeKind::kLanguages:
      return "languages";
    case ChangeKind::kEnglishOnly:
      return "english_only";
    default:
      return "files";
  }
}

std::vector<LinkChange> CompareSides(const CheckSide& recorded, const CheckSide& now) {
  std::vector<LinkChange> changes;
  const LinkDiagnosis& then = *recorded.diagnosis;
  const LinkDiagnosis& today = *now.diagnosis;
  if (then.resolved != today.resolved || (!then.resolved && then.stop != today.stop)) {
    changes.push_back({ChangeKind::kOutcome, "", "stop", then.stop, today.stop, false});
  }
  CompareResults(recorded, now, &changes);
  const size_t pages = std::max(then.pages.size(), today.pages.size());
  for (size_t i = 0; i < pages; ++i) {
    const PageDiagnosis* before = PageAt(recorded, i);
    const PageDiagnosis* after = PageAt(now, i);
    const std::string label = PageLabel(i);
    const std::string fetched_then = FetchedText(before);
    const std::string fetched_now = FetchedText(after);
    if (fetched_then != fetched_now) {
      changes.push_back({ChangeKind::kPage, label, "url", fetched_then, fetched_now, false});
    }
    if (before == nullptr || after == nullptr || before->markers.empty() ||
        after->markers.empty()) {
      continue;
    }
    CompareValues(label, *before, *after, &changes);
    CompareMarkers(label, *before, *after, &changes);
  }
  return changes;
}

}  // namespace hostcli
