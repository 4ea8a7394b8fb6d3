/*
 * Turns the record of one link's run into a verdict, a one-line reason and a JSON object. A result
 * line other than the not-found mark settles that the link resolved; the retry verdict, the note
 * and the JSON all build on that test. The functions only read the report, so they can be called
 * in any order once the run has filled it.
 */
#include "tessaly_host/report/link_report.h"

#include <nlohmann/json.hpp>

#include "tessaly_host/net/fetch_policy.h"

namespace hostcli {

namespace {

constexpr char kNotFound[] = "%notfound%";
constexpr size_t kLongestQuote = 200;

// `text` on one line: line breaks as blanks, cut after kLongestQuote bytes.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      // A run of line breaks gives one blank and leading ones give none: "a\r\nb" becomes "a b",
      // as the \n finds the blank that the \r left.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  // The cut counts bytes, so it can split a UTF-8 character; the replacing error handler in
  // ReportJson copes with the broken end.
  if (out.size() > kLongestQuote) out = out.substr(0, kLongestQuote) + "...";
  return out;
}

// The first cause that fits wins, so a not-found line hides a cancelled form, and that hides a
// message box. The last return is reached only when the last fetch brought a page with text, and
// holds only for a link that gave no file.
std::string Reason(const LinkReport& report) {
  for (const std::string& line : report.results) {
    if (line == kNotFound) return "the site's page says it cannot be found";
  }
  for (const FormRecord& form : report.forms) {
    if (form.reply.empty()) return "a form was cancelled";
  }
  if (!report.message_boxes.empty()) {
    const refhost::MessageBoxCall& box = report.message_boxes.back();
    return "the plug-in showed \"" + OneLine(box.caption + ": " + box.text) + "\"";
  }
  if (report.fetches.empty()) return "nothing was fetched";
  const FetchRecord& last = report.fetches.back();
  if (!last.answered) return "no page came";
  if (last.page.text.empty()) return "the page was empty";
  return "no file was listed";
}

nlohmann::ordered_json FetchJson(const FetchRecord& fetch) {
  nlohmann::ordered_json object;
  object["url"] = fetch.url;
  // Status 0 means no HTTP status came and is written as null. The explicit JSON value gives both
  // branches of the conditional one type.
  object["status"] = fetch.status != 0 ? nlohmann::ordered_json(fetch.status) : nullptr;
  object["bytes"] = fetch.answered ? nlohmann::ordered_json(fetch.page.text.size()) : nullptr;
  object["location"] = fetch.answered ? nlohmann::ordered_json(fetch.page.location) : nullptr;
  object["tries"] = fetch.tries;
  object["may_pass"] = fetch.may_pass;
  if (!fetch.answered) {
    object["error"] = fetch.error;
    object["failure"] = FailureName(fetch.failure);
  }
  return object;
}

}  // namespace

bool MayPassLater(const LinkReport& report) {
  if (GaveFileLink(report)) return false;
  for (const FormRecord& form : report.forms) {
    // A cancelled form outweighs a fetch that may pass, since trying again later would not answer
    // the form.
    if (form.reply.empty()) return false;
  }
  for (const FetchRecord& fetch : report.fetches) {
    if (fetch.may_pass) return true;
  }
  return false;
}

bool GaveFileLink(const LinkReport& report) {
  for (const std::string& line : report.results) {
    if (line != kNotFound) return true;
  }
  return false;
}

std::string FailureNote(const LinkReport& report) {
  std::string note = "no file link for " + report.link + ": " + Reason(report);
  if (!report.fetches.empty()) {
    const FetchRecord& last = report.fetches.back();
    note += "; last page fetched: " + last.url + " (";
    if (last.status != 0) note += "HTTP " + std::to_string(last.status) + ", ";
    // An answered fetch can have status 0, and then only its byte count is shown.
    note += last.answered ? std::to_string(last.page.text.size()) + " bytes"
                          : "no page: " + OneLine(last.error);
    note += ")";
  }
  if (!report.log.empty()) note += "; last log line: \"" + OneLine(report.log.back()) + "\"";
  if (MayPassLater(report)) note += "; this may pass: try again later";
  return note;
}

std::string ReportJson(const LinkReport& report) {
  nlohmann::ordered_json object;
  object["link"] = report.link;
  object["position"] = report.position;
  object["resolved"] = GaveFileLink(report);
  object["may_pass"] = MayPassLater(report);
  object["results"] = report.results;
  object["log"] = report.log;
  object["message_boxes"] = nlohmann::ordered_json::array();
  for (const refhost::MessageBoxCall& box : report.message_boxes) {
    object["message_boxes"].push_back(
        {{"caption", box.caption}, {"text", box.text}, {"type", box.type}});
  }
  object["forms"] = nlohmann::ordered_json::array();
  for (const FormRecord& form : report.forms) {
    object["forms"].push_back(
        {{"form", form.form}, {"reply", form.reply}, {"cancelled", form.reply.empty()}});
  }
  object["fetches"] = nlohmann::ordered_json::array();
  for (const FetchRecord& fetch : report.fetches) object["fetches"].push_back(FetchJson(fetch));
  if (!GaveFileLink(report)) object["note"] = FailureNote(report);
  // Indent -1 keeps the object on one line. Without the replace handler, dump throws on bytes that
  // are not UTF-8.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace hostcli
