// Fuzzes the language dialog's reply: a request with the prompt for the
// language on, a details page offering any language codes, any stored
// ForceLanguage, and any bytes as the reply. Checked against the rules: the
// dialog pre-selects the last code that equals the wanted language (or, when
// none does, the last "en-us"), lists every code as offered, and the code
// chosen by the number between the reply's first "=" and the line end after
// it is the one written into the confirmation link; a cancelled dialog, a
// number that names no code or an empty code ends the request.
//
// Input: a control byte (bit 0: a ForceLanguage is stored), then
// NUL-separated pieces: the reply, the stored ForceLanguage, then the codes
// the page offers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/module_host.h"
#include "tests/naive_text.h"
#include "text/text.h"

namespace {

using fuzz::Expect;

constexpr char kLink[] = "https://www.tessaly.com/en-us/download/details.aspx?id=1";
constexpr char kConfirmation[] = "https://www.tessaly.com/en-us/download/confirmation.aspx?id=1";

// A code as the page can carry it: no quote, which ends the option's value,
// and no "<" or ">", which would make markup of it.
std::string AsCode(const std::string& piece) {
  std::string code;
  for (char c : piece) {
    if (c != '"' && c != '<' && c != '>') code.push_back(c);
  }
  return code;
}

int64_t LastMatch(const std::vector<std::string>& codes, const std::string& wanted) {
  int64_t match = -1;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (naive::NaiveLower(codes[i]) == wanted) match = static_cast<int64_t>(i);
  }
  return match;
}

// The number between the reply's first "=" and the LF after it.
int64_t ChosenIndex(const std::string& reply) {
  const size_t equals = reply.find('=');
  const size_t from = equals == std::string::npos ? 0 : equals + 1;
  const size_t line_end = reply.find('\n', from);
  return text::ParseNumber(
      reply.substr(from, line_end == std::string::npos ? std::string::npos : line_end - from));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  const uint8_t stored = input.Byte();
  std::vector<std::string> piece = input.Pieces(2);
  const std::string reply = piece[0];
  const std::string force_language = (stored & 1) ? piece[1] : "";
  std::vector<std::string> codes;
  std::string page = "<select>";
  for (size_t i = 2; i < piece.size(); ++i) {
    codes.push_back(AsCode(piece[i]));
    page += "<option value=\"" + codes.back() + "\">x</option>";
  }
  page += "</select>";

  fuzz::ResetHost();
  refhost::HostData& host = refhost::Host();
  host.options[{"tessaly_com", "PromptForLanguage"}] = "1";
  if (stored & 1) host.options[{"tessaly_com", "ForceLanguage"}] = force_language;
  host.pages[kLink] = refhost::Page{page, kLink, ""};
  host.form_replies = {reply};
  fuzz::Init(0, "/nonexistent/");
  fuzz::Plugin().get_direct_link(kLink);

  if (codes.empty()) {
    Expect(host.forms.empty() && host.fetched.size() == 1, "a dialog without languages");
    return 0;
  }
  std::string wanted = naive::NaiveLower(force_language);
  if (wanted.empty()) wanted = "en-us";
  int64_t selected = LastMatch(codes, wanted);
  if (selected < 0) selected = LastMatch(codes, "en-us");
  std::string form =
      "type=form|width=250|height=100|caption=Language select dialog\n"
      "type=label|left=15|top=15|width=100|height=17|value=Select language:\n"
      "type=select|left=110|top=13|width=100|height=20|name=lngname|value=" +
      std::to_string(selected);
  for (size_t i = 0; i < codes.size(); ++i) {
    form += "|item" + std::to_string(i + 1) + "=" + codes[i];
  }
  form += "\n";
  Expect(host.forms.size() == 1 && host.forms[0] == form, "another language dialog");

  const int64_t chosen = reply.empty() ? -1 : ChosenIndex(reply);
  if (chosen < 0 || chosen >= static_cast<int64_t>(codes.size())) {
    Expect(host.fetched.size() == 1, "a request went on without a language");
    return 0;
  }
  const std::string code = codes[static_cast<size_t>(chosen)];
  if (code.empty()) {
    // An empty code is no language to the caller.
    Expect(host.fetched.size() == 1, "a request went on with an empty language");
    return 0;
  }
  const std::string confirmation =
      naive::NaiveReplace(kConfirmation, "/en-us/", "/" + code + "/", false);
  Expect(host.fetched.size() == 2 && host.fetched[1] == confirmation,
         "the confirmation link does not carry the chosen code");
  return 0;
}
