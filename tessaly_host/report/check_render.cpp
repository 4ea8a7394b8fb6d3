// check's renderers: a link's changes as lines for the person who reads the
// mail of a scheduled run, or as one JSON object (fields in the README).
#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "resolve/page_rules.h"
#include "tessaly_host/report/check_compare.h"

namespace hostcli {

namespace {

// "details page", "confirmation page", "confirmation page 2", ...
std::string PageText(const std::string& label) {
  // The number of a later confirmation page keeps its leading blank, so "confirmation 2" splits
  // into "confirmation", " page" and " 2".
  const size_t blank = label.find(' ');
  if (blank == std::string::npos) return label + " page";
  return label.substr(0, blank) + " page" + label.substr(blank);
}

// Splits at blanks. Blanks in a row give no empty word, and an empty text gives no words, which
// LanguagesText reads as a side without languages.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    // Without a further blank, find gives npos, which min clips to the text's end; `at` then lands
    // one past the end and the loop stops.
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The words of `of` that `in` lacks, joined by ", ".
std::string WordsNotIn(const std::vector<std::string>& of, const std::vector<std::string>& in) {
  std::string out;
  for (const std::string& word : of) {
    if (std::find(in.begin(), in.end(), word) == in.end()) out += (out.empty() ? "" : ", ") + word;
  }
  return out;
}

// Compares the codes as sets, both ways. From "en de" to "en fr", `added` is "fr" and `gone` is
// "de", so the line reads "details page offers fr, and no longer de".
std::string LanguagesText(const LinkChange& change) {
  const std::vector<std::string> then = Words(change.before);
  const std::vector<std::string> now = Words(change.after);
  const std::string added = WordsNotIn(now, then);
  const std::string gone = WordsNotIn(then, now);
  const std::string page = PageText(change.page);
  if (!added.empty() && gone.empty()) return page + " offers " + added + " as well";
  if (added.empty() && !gone.empty()) return page + " no longer offers " + gone;
  if (!added.empty()) return page + " offers " + added + ", and no longer " + gone;
  // Both sides hold the same codes, so only their order or repetition differs, as in "en de" and
  // "de en"; the lists are given whole.
  return page + " lists its languages as " + change.after + ", not " + change.before;
}

// "no file", "1 file", "3 files", by the offer the count makes.
std::string FilesText(const std::string& count) {
  // An empty count is read as 0, since stoul throws on a text without digits.
  const size_t files = static_cast<size_t>(std::stoul(count.empty() ? "0" : count));
  switch (resolve::FileOfferFor(files)) {
    case resolve::FileOffer::kNoFile:
      return "no file";
    case resolve::FileOffer::kOneFile:
      return "1 file";
    default:
      return count + " files";
  }
}

std::string TimesText(const std::string& count) {
  return count + (count == "1" ? " time" : " times");
}

// The result lines gone and new, by their files' names: "A gone, B new".
std::string ResultNames(const std::vector<LinkChange>& changes) {
  std::string gone, added;
  for (const LinkChange& change : changes) {
    if (change.kind != ChangeKind::kResult) continue;
    // A result line that changed but is there on both sides has neither text empty, so it is named
    // in neither list.
    if (change.after.empty()) gone += (gone.empty() ? "" : ", ") + change.subject;
    if (change.before.empty()) added += (added.empty() ? "" : ", ") + change.subject;
  }
  std::string names = gone.empty() ? "" : gone + " gone";
  if (!added.empty()) names += (names.empty() ? "" : ", ") + added + " new";
  return names;
}

// True when the files line names the results gone and new: the last line
// on the file count of the link's changes.
bool NamesResults(const std::vector<LinkChange>& changes, size_t index) {
  // A files change further on takes the names instead. They belong to the link as a whole, so with
  // several confirmation pages they are printed once, behind the last count.
  for (size_t i = index + 1; i < changes.size(); ++i) {
    if (changes[i].kind == ChangeKind::kFiles) return false;
  }
  return changes[index].kind == ChangeKind::kFiles && !ResultNames(changes).empty();
}

// Asks the same question as ChangeText does for each line, so ChangesText leaves out a result's
// own line only when a files line prints its name. The two must stay in agreement, or a result
// would be lost or told twice.
bool FilesLineNamesResults(const std::vector<LinkChange>& changes) {
  for (size_t i = 0; i < changes.size(); ++i) {
    if (NamesResults(changes, i)) return true;
  }
  return false;
}

// The order of the tests matters: a failure that may pass later is told as such even when the
// recording resolved, before the link is said to resolve no longer. The last case is left for two
// sides that both fail, with different stops.
std::string OutcomeText(const LinkChange& change, const CheckSide& recorded, const CheckSide& now) {
  if (now.diagnosis->resolved) return "resolves now: " + change.after;
  if (MayPassLater(*now.report)) return "no file for now, a fetch may pass later: " + change.after;
  if (recorded.diagnosis->resolved) return "no longer resolves: " + change.after;
  return "still gives no file, but stops elsewhere: " + change.after +
         " (recorded: " + change.before + ")";
}

std::string ResultText(const LinkChange& change) {
  if (change.before.empty()) return "a new result line for " + change.subject + ": " + change.after;
  if (change.after.empty()) return "no result line for " + change.subject + " any more";
  return "the result line for " + change.subject + " is " + change.after + ", not " + change.before;
}

std::string PageFetchText(const LinkChange& change) {
  const std::string page = PageText(change.page);
  // An empty text means the page was not fetched on that side. Both tests must come before the
  // prefix tests below, because an empty text is a prefix of every text.
  if (change.before.empty()) return page + " now fetched: " + change.after;
  if (change.after.empty()) return page + " no longer fetched: " + change.before;
  // The same address, with a word on what came now or came before.
  if (change.after.rfind(change.before, 0) == 0) return page + ": " + change.after;
  // The recording had the address with a word behind it, such as " (an empty page)", and now the
  // address stands alone.
  if (change.before.rfind(change.after, 0) == 0) return page + " comes now: " + change.after;
  return page + ": " + change.after + ", not " + change.before;
}

std::string MarkerText(const LinkChange& change) {
  const std::string marker = PageText(change.page) + ": " + change.subject + " marker ";
  switch (change.kind) {
    case ChangeKind::kState:
      return marker + change.after + " (recorded: " + change.before + ")";
    case ChangeKind::kCount:
      return marker + "found " + TimesText(change.after) + ", not " + change.before;
    case ChangeKind::kComment:
      // The comment's value is "no" or "line N", so the latter can end the sentence as it is.
      return change.after == "no"
                 ? marker + "no longer stands inside a comment"
                 : marker + "now stands inside a comment that begins at " + change.after;
    default:
      return marker + "at line " + change.after + ", not " + change.before;
  }
}

// One change's words, behind the link.
std::string ChangeText(const std::vector<LinkChange>& changes, size_t index,
                       const CheckSide& recorded, const CheckSide& now) {
  // The whole list comes in with the index because a files line depends on the link's other
  // changes.
  const LinkChange& change = changes[index];
  switch (change.kind) {
    case ChangeKind::kOutcome:
      return OutcomeText(change, recorded, now);
    case ChangeKind::kResult:
      return ResultText(change);
    case ChangeKind::kPage:
      return PageFetchText(change);
    case ChangeKind::kLanguages:
      return LanguagesText(change);
    case ChangeKind::kEnglishOnly:
      return PageText(change.page) + (change.after == "yes" ? " offers English only now"
                                                            : " no longer offers English only");
    case ChangeKind::kFiles: {
      std::string text =
          PageText(change.page) + " lists " + FilesText(change.after) + ", not " + change.before;
      if (NamesResults(changes, index)) text += ": " + ResultNames(changes);
      return text;
    }
    // The marker kinds are left: state, count, comment and line.
    default:
      return MarkerText(change);
  }
}

}  // namespace

std::string ChangesText(const std::string& link, const CheckSide& recorded, const CheckSide& now,
                        const std::vector<LinkChange>& changes, bool verbose) {
  // A result gone or new that the line on the file count names has no line
  // of its own.
  const bool results_named = FilesLineNamesResults(changes);
  std::string text;
  for (size_t i = 0; i < changes.size(); ++i) {
    const LinkChange& change = changes[i];
    // Moved changes are a marker's new line, and a marker count that changes in step with its
    // page's value.
    if (change.moved && !verbose) continue;
    // A result line that merely changed keeps its own line, since the files line does not name it.
    const bool named = change.kind == ChangeKind::kResult && results_named &&
                       (change.before.empty() || change.after.empty());
    if (named) continue;
    text += link + ": " + ChangeText(changes, i, recorded, now) + "\n";
  }
  return text;
}

std::string ChangesJson(const std::string& link, const CheckSide& recorded, const CheckSide& now,
                        const std::vector<LinkChange>& changes, bool verbose) {
  // An empty text stands for nothing on that side, or for a change of the link rather than a page,
  // and is written as null.
  const auto text_or_null = [](const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
  };
  nlohmann::ordered_json object;
  object["link"] = link;
  object["resolved_before"] = recorded.diagnosis->resolved;
  object["resolved_after"] = now.diagnosis->resolved;
  // Set up front so that a link without changes gives an empty array rather than null.
  object["changes"] = nlohmann::ordered_json::array();
  // Unlike the text lines, results gone or new keep their own entries here, even when a file count
  // changed too.
  for (const LinkChange& change : changes) {
    if (change.moved && !verbose) continue;
    nlohmann::ordered_json entry;
    entry["kind"] = ChangeKindName(change.kind);
    entry["page"] = text_or_null(change.page);
    entry[IsMarkerChange(change.kind) ? "marker" : "value"] = change.subject;
    entry["before"] = text_or_null(change.before);
    entry["after"] = text_or_null(change.after);
    object["changes"].push_back(std::move(entry));
  }
  // The indent of -1 keeps the object on one line. Texts cut from pages may hold bytes that are
  // not valid UTF-8, on which dump would throw by default; `replace` writes the replacement
  // character for them.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace hostcli
