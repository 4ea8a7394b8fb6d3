#include "tessaly_host/ui/terminal_ui.h"

#include <cstdint>
#include <iostream>
#include <string_view>

#include "tessaly_host/kit/strings.h"
#include "tessaly_host/ui/streams.h"

namespace hostcli {

namespace {

TerminalSettings g_terminal;
uint64_t g_answer_bytes = 0;  // taken from the answers so far, line ends included

// One line from `in`, without its LF. False at the end of the input, or once
// the run's answers reach their limit; a last line without LF still counts.
bool ReadLine(std::istream& in, std::string* line) {
  line->clear();
  if (g_answer_bytes > refhost::kMaxInputBytes) return false;
  std::streambuf* input = in.rdbuf();
  for (;;) {
    const std::streambuf::int_type next = input->sbumpc();
    if (std::streambuf::traits_type::eq_int_type(next, std::streambuf::traits_type::eof())) {
      in.setstate(std::ios::eofbit);
      return !line->empty();
    }
    if (++g_answer_bytes > refhost::kMaxInputBytes) {
      WriteToStandardError("\n(the answers are longer than " +
                           std::to_string(refhost::kMaxInputBytes >> 20) + " MiB: they end here)");
      line->clear();
      return false;
    }
    const char c = std::streambuf::traits_type::to_char_type(next);
    if (c == '\n') return true;
    line->push_back(c);
  }
}

// CR LF and lone CR as plain line ends, for a terminal or a file.
std::string Displayed(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// The number of an item as a form or an answer gives it: digits only, at most
// nine of them, in [low, high].
bool ReadItemNumber(const std::string& text, long long low, long long high, long long* number) {
  return IsDigits(text) && text.size() <= 9 && ReadWholeNumber(text, low, high, number);
}

// The 0-based item a select's value names, or -1 for none.
int SelectedItem(const FormControl& select) {
  const long long count = static_cast<long long>(select.items.size());
  long long index = 0;
  return ReadItemNumber(select.value, 0, count - 1, &index) ? static_cast<int>(index) : -1;
}

// "item" followed by a number: one of a select's items.
bool IsItemKey(std::string_view key) {
  return key.size() > 4 && key.compare(0, 4, "item") == 0 && IsDigits(key.substr(4));
}

// The next answer line, without its line end. False when the answers have
// ended: at the end of a file or pipe, or on Ctrl-D at a terminal, after
// which a terminal may answer the next dialog again.
bool ReadAnswer(std::string* answer) {
  std::istream& in = *g_terminal.answers;
  if (!ReadLine(in, answer)) {
    if (g_terminal.answers_from_terminal) in.clear();
    WriteToStandardError("\n");
    return false;
  }
  if (!answer->empty() && answer->back() == '\r') answer->pop_back();
  // Typed answers are on the screen already; others are shown so that the
  // transcript reads like a session.
  if (!g_terminal.answers_from_terminal) WriteToStandardError(*answer + "\n");
  return true;
}

std::string Prompt(const FormControl& control) {
  if (control.type == "checkbox") return control.name + " (0 or 1) [" + control.value + "]: ";
  if (control.type == "select") {
    const int selected = SelectedItem(control);
    const std::string kept = selected >= 0 ? std::to_string(selected + 1) : "none";
    return control.name + " (1-" + std::to_string(control.items.size()) + ") [" + kept + "]: ";
  }
  return control.name + " (text, - for none) [" + control.value + "]: ";
}

// Turns one answer into the control's reply value. An empty answer keeps the
// value the form gave. False, with `problem` set, for an answer to ask again.
bool ValueOf(const FormControl& control, const std::string& answer, std::string* value,
             std::string* problem) {
  if (answer.empty()) {
    *value = control.value;
    return true;
  }
  if (control.type == "checkbox") {
    if (answer != "0" && answer != "1") {
      *problem = "answer 0 or 1, or Enter to keep " + control.value;
      return false;
    }
    *value = answer;
    return true;
  }
  if (control.type == "select") {
    const size_t count = control.items.size();
    long long number = 0;
    if (!ReadItemNumber(answer, 1, static_cast<long long>(count), &number)) {
      *problem = "answer a number from 1 to " + std::to_string(count) + ", or Enter to keep";
      return false;
    }
    *value = std::to_string(number - 1);
    return true;
  }
  *value = answer == "-" ? std::string() : answer;
  return true;
}

// Asks until the answer fits the control. False when the answers end.
bool AskControl(const FormControl& control, std::string* value) {
  for (;;) {
    WriteToStandardError(Prompt(control));
    std::string answer;
    if (!ReadAnswer(&answer)) return false;
    std::string problem;
    if (ValueOf(control, answer, value, &problem)) return true;
    WriteToStandardError("  " + problem + "\n");
  }
}

}  // namespace

Form ParseForm(const std::string& descriptor) {
  Form form;
  for (std::string_view line : SplitAt(descriptor, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    FormControl control;
    for (const std::string_view field : SplitAt(line, '|')) {
      const size_t equals = field.find('=');
      const std::string_view key = field.substr(0, equals);
      const std::string value(equals == std::string_view::npos ? "" : field.substr(equals + 1));
      if (key == "type") control.type = value;
      if (key == "caption") control.caption = value;
      if (key == "name") control.name = value;
      if (key == "value") control.value = value;
      if (IsItemKey(key)) control.items.push_back(value);
    }
    if (control.type == "form") {
      form.caption = control.caption;
    } else {
      form.controls.push_back(control);
    }
  }
  return form;
}

std::string DrawForm(const Form& form) {
  std::string out = "== " + form.caption + " ==\n";
  for (const FormControl& control : form.controls) {
    const std::string named = control.name.empty() ? "" : control.name + ": ";
    const std::string captioned = control.caption.empty() ? "" : control.caption + " ";
    if (control.type == "label" || (control.name.empty() && control.type != "checkbox")) {
      out += control.value + "\n";
    } else if (control.type == "checkbox") {
      out += named + (control.value == "1" ? "[x] " : "[ ] ") + control.caption + "\n";
    } else if (control.type == "select") {
      out += control.name + ":" + (control.caption.empty() ? "" : " " + control.caption) + "\n";
      const int selected = SelectedItem(control);
      const size_t width = std::to_string(control.items.size()).size();
      for (size_t i = 0; i < control.items.size(); ++i) {
        std::string number = std::to_string(i + 1);
        number.insert(0, width - number.size(), ' ');
        out += std::string(static_cast<int>(i) == selected ? "  * " : "    ") + number + ") " +
               control.items[i] + "\n";
      }
    } else {
      out += named + captioned + "[" + control.value + "]\n";
    }
  }
  return out;
}

void SetUpTerminal(const TerminalSettings& settings) { g_terminal = settings; }

std::string RunForm(const std::string& descriptor) {
  const Form form = ParseForm(descriptor);
  WriteToStandardError(DrawForm(form));
  std::string reply;
  for (const FormControl& control : form.controls) {
    if (control.name.empty()) continue;
    std::string value;
    if (!AskControl(control, &value)) {
      WriteToStandardError("(cancelled)\n");
      return std::string();
    }
    reply += control.name + "=" + value + "\n";
  }
  return reply;
}

int32_t ShowMessageBox(const refhost::MessageBoxCall& box) {
  WriteToStandardError("== " + box.caption + " ==\n" + Displayed(box.text) + "\n");
  if (g_terminal.confirm_boxes) {
    WriteToStandardError("[Enter: OK] ");
    std::string ignored;
    if (!ReadLine(std::cin, &ignored)) {
      std::cin.clear();
      WriteToStandardError("\n");
    }
  }
  return 1;  // IDOK, whatever the buttons
}

}  // namespace hostcli
