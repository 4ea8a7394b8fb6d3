// diagnose's renderers: the diagnosis of one link as text lines for a
// maintainer, or as one JSON object (fields in the README).
#include "tessaly_host/report/diagnose.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace hostcli {

// Turns findings that are already complete into output; nothing here searches a page or changes a
// finding. DiagnosisText and DiagnosisJson each walk the pages in order and, within a page, its
// markers, so both forms list the same findings in the same sequence. The text form leaves out
// what does not apply, while the JSON form keeps each key and writes null or an empty array. Both
// take their state words from StateName, so a renamed state changes the two outputs together.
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

namespace {

using resolve::MarkerPage;
using resolve::MarkerSearch;

std::string PlaceText(const PagePlace& place) {
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

// Where a marker stands: its first place, how often when that matters, the
// next few places, and for a marker found inside a comment or the end of a
// cut, that too.
std::string WhereFound(const MarkerFinding& finding) {
  const MarkerScan& scan = finding.scan;
  std::string where = PlaceText(scan.first);
  // A counted marker shows its number even when it is one ("1 time"); other markers show it only
  // from two on.
  if (finding.marker->counted || scan.count > 1) {
    where += ", " + std::to_string(scan.count) + (scan.count == 1 ? " time" : " times");
  }
  for (size_t i = 0; i < scan.also_at.size(); ++i) {
    where += (i == 0 ? ", also at " : ", ") + std::to_string(scan.also_at[i].line) + ":" +
             std::to_string(scan.also_at[i].column);
  }
  // The scan caps also_at but goes on counting. With 6 occurrences and 3 further places, 6 > 1 +
  // 3, so the list ends in ", ..." to show that places were left out.
  if (scan.count > 1 + scan.also_at.size()) where += ", ...";
  if (scan.comment.line != 0) {
    where += "; inside a comment that begins at line " + std::to_string(scan.comment.line);
  }
  if (finding.marker->search == MarkerSearch::kCutEnd) where += "; cut: `" + scan.cut + "`";
  return where;
}

// One marker's line, and a second one for a missing marker's same tag.
std::string MarkerLines(const MarkerFinding& finding) {
  std::string name = finding.marker->name;
  // Pads to 14 columns but never shortens: the max keeps a longer name whole, at the cost of
  // pushing its line out of alignment.
  name.resize(std::max<size_t>(name.size(), 14), ' ');
  std::string state = StateName(finding.state);
  state.resize(std::max<size_t>(state.size(), 14), ' ');
  const MarkerScan& scan = finding.scan;
  std::string line = "  " + name + " " + state;
  std::string words;
  const auto add = [&words](const std::string& part) {
    words += (words.empty() ? "" : "; ") + part;
  };
  // Returns before the near-miss and same-tag parts, since a marker that was not looked for cannot
  // be reported as missed. An occurrence on the page is still mentioned.
  if (finding.state == MarkerState::kNotLookedFor) {
    words = finding.note;
    if (scan.count > 0) words += " (on the page at " + PlaceText(scan.first) + ")";
    return line + " " + words + "\n";
  }
  if (scan.count > 0) add(WhereFound(finding));
  if (!finding.note.empty()) add(finding.note);
  const bool show_miss = finding.state == MarkerState::kMissing;
  // Edits above zero mean the near-miss is a window of similar bytes, shown with its edit count.
  // With zero edits it is an exact beginning of the marker, so the next branch shows where page
  // and marker part.
  if (show_miss && scan.has_near_miss && scan.near_miss.edits > 0) {
    add("closest: " + PlaceText(scan.near_miss.at) + " " + WindowText(scan.near_miss));
  } else if (show_miss && scan.has_near_miss) {
    add("closest: " + PlaceText(scan.near_miss.at) + " `" + scan.near_miss.held + "` then `" +
        scan.near_miss.page_next + "` where the marker has `" + scan.near_miss.marker_rest + "`");
  } else if (show_miss && scan.looked) {
    // Said only when a scan ran. A held beginning too short to count as a near-miss also ends
    // here.
    add("nothing of it on the page");
  }
  line += words.empty() ? "\n" : " " + words + "\n";
  // The 32 blanks match the prefix above: 2 + 14 + 1 + 14 + 1, so the tag lines up under the
  // words. Changing either width means changing this number too.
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
  // Set as an array first, so that a marker without further places gives [] and not null.
  object["also_at"] = nlohmann::ordered_json::array();
  for (const PagePlace& also : scan.also_at) object["also_at"].push_back(PlaceJson(also));
  object["in_comment"] = PlaceJson(scan.comment);
  // Null means no cut was made, while an empty string means the two markers stood with nothing but
  // blanks between them.
  object["cut"] = finding.marker->search == MarkerSearch::kCutEnd && scan.count > 0
                      ? nlohmann::ordered_json(scan.cut)
                      : nullptr;
  object["near_miss"] = nullptr;
  // Written whatever the state is, unlike the text form, which shows near-misses and same tags for
  // missing markers only.
  if (scan.has_near_miss) {
    object["near_miss"] = {
        {"line", scan.near_miss.at.line},
        {"column", scan.near_miss.at.column},
        {"held", scan.near_miss.held},
        {"page_next", scan.near_miss.page_next},
        {"marker_rest", scan.near_miss.marker_rest},
        {"edits", scan.near_miss.edits},
        {"window",
         scan.near_miss.edits > 0 ? nlohmann::ordered_json(scan.near_miss.window) : nullptr}};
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
  // The fetch pointer is followed unchecked here and in DiagnosisJson, so each page must carry a
  // record that outlives the rendering.
  const FetchRecord& fetch = *page.fetch;
  std::string line = std::string(PageName(page.kind)) + ": " + fetch.url + " (";
  // Status 0 means there is no HTTP status to show; the text drops it and the JSON writes null.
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
  // The link is repeated so that the closing line can be understood by itself.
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
    // Null tells a page that never came from an answered but empty one, which gives 0.
    entry["bytes"] = fetch.answered ? nlohmann::ordered_json(fetch.page.text.size()) : nullptr;
    entry["location"] = fetch.answered ? nlohmann::ordered_json(fetch.page.location) : nullptr;
    entry["markers"] = nlohmann::ordered_json::array();
    for (const MarkerFinding& finding : page.markers)
      entry["markers"].push_back(MarkerJson(finding));
    object["pages"].push_back(std::move(entry));
  }
  object["warnings"] = diagnosis.warnings;
  object["stop"] = diagnosis.stop;
  // An indent of -1 puts the object on one line. Quotes are cut at byte counts and may split a
  // multi-byte character; the replace handler substitutes invalid UTF-8, where the default handler
  // would throw.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace hostcli
