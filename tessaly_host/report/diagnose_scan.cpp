#include "tessaly_host/report/diagnose_scan.h"

#include <algorithm>

#include "tessaly_host/report/approximate_match.h"
#include "text/text.h"

namespace hostcli {

namespace {

using resolve::MarkerSearch;
using resolve::SiteMarker;

constexpr size_t kFurtherPlaces = 3;  // occurrences named after the first
// A held beginning shorter than this ("<", "</") is on every page: no near-miss.
constexpr size_t kShortestNearMiss = 3;
// The places of a held beginning compared for the nearest near-miss.
constexpr size_t kMostNearMissPlaces = 256;

// A window with edits keeps at least this many of the marker's bytes: three
// with edits among them ("</l" of "</ul>") are on every page.
constexpr size_t kFewestKeptByWindow = 4;

// The most edits a window of the page may have from a marker of `length`
// bytes and still be its near-miss: a third of it, rounded up, so that an
// edited name in a short marker is found (`:{url:"` made `:{href:"` is three
// edits of seven), while a window farther off is mostly other text; and
// never so many that fewer than kFewestKeptByWindow bytes would be kept.
size_t MostNearMissEdits(size_t length) {
  if (length <= kFewestKeptByWindow) return 0;
  return std::min((length + 2) / 3, length - kFewestKeptByWindow);
}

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

// One marker's search of one page.
struct Search {
  std::string_view page;
  std::string_view haystack;  // the page as searched: lower-cased for a marker that ignores case
  MarkerPieces pieces;        // the marker as searched
  std::vector<size_t> starts;
  size_t from = 0;
};

// Every occurrence of `marker` from the search's start on, into *scan.
void FindOccurrences(const Search& search, const SiteMarker& marker, MarkerScan* scan) {
  for (Occurrence found = FindPieces(search.haystack, search.pieces, search.from);
       found.begin != kNone; found = FindPieces(search.haystack, search.pieces, found.end)) {
    if (scan->count == 0) {
      scan->first = PlaceOf(search.starts, found.begin);
      scan->first_end = found.end;
      scan->comment = CommentHolding(search.page, found.begin, search.starts);
      if (marker.search == MarkerSearch::kCutEnd) {
        scan->cut = QuoteCut(search.page.substr(search.from, found.begin - search.from));
      }
    } else if (scan->also_at.size() < kFurtherPlaces) {
      scan->also_at.push_back(PlaceOf(search.starts, found.begin));
    }
    ++scan->count;
    // The end of a cut is the first behind its start; an empty marker would
    // never move on.
    if (marker.search == MarkerSearch::kCutEnd || found.end == found.begin) break;
  }
}

// The longest beginning of the marker that the page holds, and where it
// first stands: for a field whose text before the place-holder stands whole,
// that text.
size_t HeldBeginning(const Search& search, size_t* at) {
  const MarkerPieces& pieces = search.pieces;
  if (pieces.has_place) {
    const size_t whole = search.haystack.find(pieces.before, search.from);
    if (whole != kNone) {
      *at = whole;
      return pieces.before.size();
    }
  }
  const size_t longest = pieces.has_place ? pieces.before.size() : pieces.before.size() - 1;
  return LongestHeldBeginning(search.haystack, pieces.before, longest, search.from, at);
}

// Of the places from `at` on that hold the `held` bytes there, the one whose
// line goes on most like the marker's `rest`.
size_t LikestPlace(const Search& search, size_t at, size_t held, std::string_view rest) {
  const std::string_view page = search.page;
  size_t best = LongestCommonRun(rest, RestOfLine(page, at + held, rest.size() + kQuoteBytes));
  const std::string_view beginning = search.haystack.substr(at, held);
  size_t tried = 0;
  for (size_t other = search.haystack.find(beginning, at + 1);
       other != kNone && ++tried < kMostNearMissPlaces;
       other = search.haystack.find(beginning, other + 1)) {
    const size_t likeness =
        LongestCommonRun(rest, RestOfLine(page, other + held, rest.size() + kQuoteBytes));
    if (likeness > best) {
      best = likeness;
      at = other;
    }
  }
  return at;
}

// A near-miss whose beginning alike with the marker, `held` bytes, stands at
// `at`: its place, that beginning, the page's bytes behind it and the
// marker's rest.
void PlaceNearMiss(const Search& search, std::string_view text, size_t at, size_t held,
                   NearMiss* near) {
  near->at = PlaceOf(search.starts, at);
  near->held = std::string(search.page.substr(at, held));
  near->page_next = RestOfLine(search.page, at + held, kQuoteBytes);
  near->marker_rest = std::string(text.substr(held));
}

// The marker's text before any place-holder as a window is matched with it.
std::string_view WindowPattern(const Search& search) {
  return search.pieces.before.substr(0, kMostMatchedPatternBytes);
}

// The window of the page's bytes [from, to) with the fewest edits to the
// marker's text before any place-holder (by its first
// kMostMatchedPatternBytes bytes), as a near-miss that keeps `near->kept`
// bytes of it.
bool FindWindow(const Search& search, size_t from, size_t to, std::string_view text,
                NearMiss* near) {
  const std::string_view pattern = WindowPattern(search);
  const ApproximateMatch match = FindApproximate(search.haystack.substr(from, to - from), pattern,
                                                 MostNearMissEdits(pattern.size()));
  if (!match.found || match.edits == 0) return false;
  const size_t begin = from + match.start;
  const size_t end = from + match.end;
  size_t alike = 0;
  while (begin + alike < end && alike < pattern.size() &&
         search.haystack[begin + alike] == pattern[alike]) {
    ++alike;
  }
  PlaceNearMiss(search, text, begin, alike, near);
  near->edits = match.edits;
  near->window = std::string(search.page.substr(begin, end - begin));
  near->kept = pattern.size() - match.edits;
  return true;
}

// The near-miss of the marker `text`, when the page holds enough of it: the
// window, where it keeps more of the marker's bytes (its length less the
// edits) than the longest beginning the page holds; else that beginning.
// Both keep as many where the one edit is in the marker's last byte, and the
// beginning, with the page's next bytes beside the marker's rest, shows that
// as well. Of windows as near, the first, unless one stands where the
// beginning does: that one has the most alike from the start.
bool FindNearMiss(const Search& search, std::string_view text, NearMiss* near) {
  size_t at = kNone;
  const size_t held = HeldBeginning(search, &at);
  if (held >= kShortestNearMiss) at = LikestPlace(search, at, held, text.substr(held));
  NearMiss window;
  if (FindWindow(search, search.from, search.haystack.size(), text, &window) &&
      window.kept > held) {
    const size_t longest = WindowPattern(search).size() + window.edits;
    NearMiss there;
    if (held >= kShortestNearMiss &&
        FindWindow(search, at, std::min(search.haystack.size(), at + longest), text, &there) &&
        there.edits == window.edits) {
      window = std::move(there);
    }
    *near = std::move(window);
    return true;
  }
  if (held < kShortestNearMiss) return false;
  PlaceNearMiss(search, text, at, held, near);
  near->kept = held;
  return true;
}

}  // namespace

std::string Quote(std::string_view text, size_t most) {
  std::string out;
  for (char c : text.substr(0, most)) {
    out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
  if (text.size() > most) out += "...";
  return out;
}

std::string WindowText(const NearMiss& near) {
  return "`" + Quote(near.window, kQuoteBytes) + "` (" + std::to_string(near.edits) +
         (near.edits == 1 ? " edit)" : " edits)");
}

MarkerScan ScanMarker(std::string_view page, const SiteMarker& marker, size_t search_from) {
  const bool any_case = marker.search == MarkerSearch::kIgnoreCase;
  const std::string lowered = any_case ? text::LowerAscii(page) : std::string();
  const std::string lowered_marker = any_case ? text::LowerAscii(marker.text) : std::string();
  Search search{page, any_case ? std::string_view(lowered) : page, PiecesOf(marker),
                LineStarts(page), search_from};
  if (any_case) search.pieces.before = lowered_marker;

  MarkerScan scan;
  scan.looked = true;
  FindOccurrences(search, marker, &scan);
  if (scan.count > 0) return scan;
  scan.has_near_miss = FindNearMiss(search, marker.text, &scan.near_miss);
  scan.has_same_tag = FindSameTag(page, marker.text, search_from, search.starts, &scan.same_tag);
  return scan;
}

}  // namespace hostcli
