// What the host saw while the plug-in worked on one link: the result lines,
// the log, the message boxes and forms, the fetches. It decides whether the
// link gave a file, tells in one line what went wrong when it did not, and is
// the link's object for --json.
#ifndef TESSALY_TESSALY_HOST_REPORT_LINK_REPORT_H
#define TESSALY_TESSALY_HOST_REPORT_LINK_REPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "reference_host/reference_host.h"
#include "tessaly_host/pages/page_source.h"

namespace hostcli {

struct FormRecord {
  std::string form;   // the descriptor
  std::string reply;  // "": cancelled
};

struct LinkReport {
  size_t position = 0;  // 1 for the first link of the run
  std::string link;
  std::vector<std::string> results;
  std::vector<std::string> log;
  std::vector<refhost::MessageBoxCall> message_boxes;
  std::vector<FormRecord> forms;
  std::vector<FetchRecord> fetches;
};

// True when a result line hands the host a file link: any but "%notfound%".
bool GaveFileLink(const LinkReport& report);

// True when the link gave no file only because a fetch failed in a way that
// may pass later (fetch_policy.h): no form was cancelled.
bool MayPassLater(const LinkReport& report);

// Why the link gave no file, what was fetched last and with which outcome,
// and the last log line, on one line.
std::string FailureNote(const LinkReport& report);

// The link's JSON object on one line: link, position, resolved, may_pass,
// results, log, message_boxes, forms, fetches, and a note when it gave no
// file. Bytes
// that are not UTF-8 come out as U+FFFD.
std::string ReportJson(const LinkReport& report);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_REPORT_LINK_REPORT_H
