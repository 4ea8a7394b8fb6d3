// What tessaly-host shows of the plug-in's dialogs: forms drawn in the
// terminal and answered line by line, and message boxes printed with their
// caption. Forms, prompts and boxes go to standard error, which standard
// output keeps clear for the results; the answers come from standard input
// or from an answers file.
#ifndef TESSALY_TESSALY_HOST_UI_TERMINAL_UI_H
#define TESSALY_TESSALY_HOST_UI_TERMINAL_UI_H

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "reference_host/reference_host.h"

namespace hostcli {

// One line of a form descriptor: its fields by key; a select's items in
// display order.
struct FormControl {
  std::string type;
  std::string caption;
  std::string name;
  std::string value;
  std::vector<std::string> items;
};

struct Form {
  std::string caption;                // of the "type=form" line
  std::vector<FormControl> controls;  // every other line, in order
};

// Reads a form descriptor: lines of key=value fields joined by "|". Fields it
// does not know (left, top, ...) are skipped.
Form ParseForm(const std::string& descriptor);

// The form as text, one line per control.
std::string DrawForm(const Form& form);

// Where the answers come from, and how the dialogs behave.
struct TerminalSettings {
  std::istream* answers = nullptr;     // one answer a line
  bool answers_from_terminal = false;  // a user types them: no echo, Ctrl-D does not end all
  bool confirm_boxes = false;          // wait for Enter on standard input after a message box
};
void SetUpTerminal(const TerminalSettings& settings);

// The "SimpleOptions" dialog: draws the form, asks for each named control in
// order and returns the form reply, "" when the answers end first (cancel).
// The answers of a run end, too, once they have taken refhost::kMaxInputBytes.
std::string RunForm(const std::string& descriptor);

// A message box: prints caption and text, waits for Enter when told to, and
// answers OK (1).
int32_t ShowMessageBox(const refhost::MessageBoxCall& box);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_UI_TERMINAL_UI_H
