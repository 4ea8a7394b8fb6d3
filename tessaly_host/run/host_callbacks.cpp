/*
 * Answers the plug-in's calls to the host by passing them to the terminal and the standard
 * streams. The callbacks share g_shown, which sets what is shown and collects forms and failures;
 * check resets it before each side's run. No exception leaves a callback: it becomes
 * host_call_failed, and the plug-in gets a plain answer.
 */
#include "tessaly_host/run/host_callbacks.h"

#include <cstddef>

#include "tessaly_host/ui/streams.h"
#include "tessaly_host/ui/terminal_ui.h"

namespace hostcli {

Shown g_shown;

namespace {

// A text with line breaks as continuation lines under `label`.
std::string Labelled(const std::string& label, const std::string& text) {
  std::string shown = label;
  const std::string indent = "\n" + std::string(label.size(), ' ');
  for (size_t i = 0; i < text.size(); ++i) {
    // The \r of a \r\n pair is skipped so that the pair starts one continuation line, not two; a
    // lone \r still breaks the line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    shown += text[i] == '\r' || text[i] == '\n' ? indent : std::string(1, text[i]);
  }
  return shown + "\n";
}

}  // namespace

void ShowResult(const std::string& line) {
  try {
    if (g_shown.registering) {
      if (g_shown.verbose) hostcli::WriteToStandardError(Labelled("registration: ", line));
    } else if (!g_shown.json) {
      hostcli::WriteToStandardOutput(line + "\n");
    }
  } catch (...) {
    g_shown.host_call_failed = true;
  }
}

void ShowLog(const std::string& text) {
  try {
    if (g_shown.verbose) hostcli::WriteToStandardError(Labelled("log: ", text));
  } catch (...) {
    g_shown.host_call_failed = true;
  }
}

std::string AnswerForm(const std::string& form) {
  try {
    std::string reply = hostcli::RunForm(form);
    g_shown.forms.push_back({form, reply});
    return reply;
  } catch (...) {
    g_shown.host_call_failed = true;
    // The empty reply reads as a cancelled form to the plug-in.
    return std::string();
  }
}

int32_t AnswerMessageBox(const refhost::MessageBoxCall& box) {
  try {
    return hostcli::ShowMessageBox(box);
  } catch (...) {
    g_shown.host_call_failed = true;
    return 1;
  }
}

}  // namespace hostcli
