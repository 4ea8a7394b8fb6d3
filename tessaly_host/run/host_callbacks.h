// The host functions that tessaly-host plugs into the reference host: the
// result lines and the log as the command line asks, forms and message
// boxes in the terminal. Each catches what it might throw: it runs inside a
// call of the plug-in.
#ifndef TESSALY_TESSALY_HOST_RUN_HOST_CALLBACKS_H
#define TESSALY_TESSALY_HOST_RUN_HOST_CALLBACKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "reference_host/reference_host.h"
#include "tessaly_host/report/link_report.h"

namespace hostcli {

// What the host functions plugged in do with what they see.
struct Shown {
  bool verbose = false;
  bool json = false;         // the results go into the JSON objects instead
  bool registering = false;  // during PlgInit: the result line is the registration
  bool host_call_failed = false;
  std::vector<hostcli::FormRecord> forms;
};
// The run's one record: the plug-in calls the host functions back with no
// context of their own.
extern Shown g_shown;

void ShowResult(const std::string& line);
void ShowLog(const std::string& text);
std::string AnswerForm(const std::string& form);
int32_t AnswerMessageBox(const refhost::MessageBoxCall& box);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_HOST_CALLBACKS_H
