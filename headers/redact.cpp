#include "headers/redact.h"

#include "text/text.h"

namespace headers {
namespace {

bool IsSecretHeader(std::string_view name) {
  const std::string lower = text::LowerText(name);
  for (const char* secret : kSecretHeaders) {
    if (lower == text::LowerText(secret)) return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The bytes a header name is made of, as far as the secret names go.
bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Appends one line, redacted where it carries a secret, and tells whether it
// did: a folded line (one that begins with a blank) continues the header above
// and takes its redaction. Any other line is judged by its first word, which
// ends at the first byte that is no name byte: a secret name followed by
// blanks and a colon keeps its name and colon, and without that colon the
// whole line is redacted, since what follows the name is its value all the
// same.
bool AppendRedactedLine(std::string_view line, bool continues_secret, std::string* out) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  if (start > 0 && continues_secret) {
    out->append(line.substr(0, start));
    out->append(kRedacted);
    return true;
  }
  size_t word_end = start;
  while (word_end < line.size() && IsNameByte(line[word_end])) ++word_end;
  // A folded line after an ordinary header is judged like a header of its own:
  // one that looks like a secret header is redacted all the same.
  if (!IsSecretHeader(line.substr(start, word_end - start))) {
    out->append(line);
    return false;
  }
  size_t colon = word_end;
  while (colon < line.size() && IsBlank(line[colon])) ++colon;
  if (colon < line.size() && line[colon] == ':') {
    out->append(line.substr(0, colon + 1));
    out->append(" ");
    out->append(kRedacted);
  } else {
    out->append(line.substr(0, start));
    out->append(kRedacted);
  }
  return true;
}

}  // namespace

std::string RedactHeaders(std::string_view headers) {
  std::string out;
  out.reserve(headers.size());
  bool in_secret = false;  // the header being continued is a redacted one
  while (!headers.empty()) {
    size_t end = headers.find_first_of("\r\n");
    if (end == std::string_view::npos) end = headers.size();
    in_secret = AppendRedactedLine(headers.substr(0, end), in_secret, &out);
    size_t next = end;
    while (next < headers.size() && (headers[next] == '\r' || headers[next] == '\n')) ++next;
    out.append(headers.substr(end, next - end));
    headers.remove_prefix(next);
  }
  return out;
}

}  // namespace headers
