#include "tessaly_host/pages/har_site.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "headers/redact.h"
#include "tessaly_host/kit/strings.h"
#include "tessaly_host/net/fetch.h"
#include "tessaly_host/net/web_address.h"

namespace hostcli {

namespace {

using Json = nlohmann::json;

// What one entry's response holds.
struct Response {
  long status = 0;
  std::string redirect;  // the address it leads to, as the capture gives it
  std::string headers;   // "name: value" lines joined by CR LF
  std::string body;
};

// The members that the pages are made of, by their path from the top ("[]"
// an element of a list); the parser drops every other member as it reads.
const char* const kMembersRead[] = {
    "log",
    "log.entries",
    "log.entries.[].request",
    "log.entries.[].request.url",
    "log.entries.[].response",
    "log.entries.[].response.status",
    "log.entries.[].response.headers",
    "log.entries.[].response.headers.[].name",
    "log.entries.[].response.headers.[].value",
    "log.entries.[].response.content",
    "log.entries.[].response.content.text",
    "log.entries.[].response.content.encoding",
    "log.entries.[].response.redirectURL",
};

Json* Member(Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// The text of a member, moved out of the capture; "" when it has none.
std::string TakeText(Json& object, const char* name) {
  Json* member = Member(object, name);
  return member != nullptr && member->is_string() ? std::move(member->get_ref<std::string&>())
                                                  : std::string();
}

bool IsRedirect(long status) { return status >= 300 && status < 400; }

// The header lines of a response. HTTP/2's pseudo-headers (":status") are
// no header lines a host reports, and are left out.
bool ReadHeaders(Json& response, Response* out, std::string* location, std::string* error) {
  Json* headers = Member(response, "headers");
  if (headers == nullptr) return true;
  if (!headers->is_array()) {
    *error = "response.headers is not a list";
    return false;
  }
  for (Json& header : *headers) {
    const Json* name = Member(header, "name");
    const Json* value = Member(header, "value");
    if (name == nullptr || !name->is_string() || value == nullptr || !value->is_string()) {
      *error = "a response header without a name and a value";
      return false;
    }
    const std::string& name_text = name->get_ref<const std::string&>();
    const std::string& value_text = value->get_ref<const std::string&>();
    if (name_text.empty() || name_text[0] == ':') continue;
    if (SameIgnoringAsciiCase(name_text, "location") && location->empty()) *location = value_text;
    if (!out->headers.empty()) out->headers += "\r\n";
    out->headers += name_text + ": " + value_text;
  }
  return true;
}

bool ReadBody(Json& response, Response* out, std::string* error) {
  Json* content = Member(response, "content");
  if (content == nullptr) return true;
  Json* text = Member(*content, "text");
  if (text == nullptr || text->is_null()) return true;
  if (!text->is_string()) {
    *error = "response.content.text is not a text";
    return false;
  }
  const std::string encoding = TakeText(*content, "encoding");
  if (encoding.empty()) {
    out->body = std::move(text->get_ref<std::string&>());
  } else if (encoding == "base64") {
    // The text goes once it is decoded.
    const std::string encoded = std::move(text->get_ref<std::string&>());
    if (!DecodeBase64(encoded, &out->body)) {
      *error = "response.content.text is not base64";
      return false;
    }
  } else {
    *error = "response.content.encoding \"" + encoding + "\" is not base64";
    return false;
  }
  return true;
}

// One entry: its address and response. False with `error` for an entry that
// does not read; true with an empty address for one without a response.
bool ReadEntry(Json& entry, std::string* url, Response* out, std::string* error) {
  Json* request = Member(entry, "request");
  Json* response = Member(entry, "response");
  Json* address = request != nullptr ? Member(*request, "url") : nullptr;
  if (address == nullptr || !address->is_string() || address->get<std::string>().empty()) {
    *error = "no request.url";
    return false;
  }
  if (response == nullptr || !response->is_object()) {
    *error = "no response";
    return false;
  }
  const Json* status = Member(*response, "status");
  if (status == nullptr || !status->is_number_integer()) {
    *error = "response.status is not a whole number";
    return false;
  }
  out->status = status->get<long>();
  if (out->status <= 0) return true;  // aborted or blocked: no page
  std::string location;
  if (!ReadHeaders(*response, out, &location, error) || !ReadBody(*response, out, error)) {
    return false;
  }
  out->redirect = TakeText(*response, "redirectURL");
  if (out->redirect.empty()) out->redirect = std::move(location);
  *url = std::move(address->get_ref<std::string&>());
  return true;
}

}  // namespace

bool IsHttpArchive(std::string_view content) {
  content = WithoutByteOrderMark(content);
  for (char c : content) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '{' || c == '[') return true;
    break;
  }
  return Json::accept(content.begin(), content.end());
}

namespace {

// One step of the way from the top to a member: a name, or into a list.
struct Step {
  bool into_list = false;
  std::string name;
};

// True when `path` is `pattern`, a path of kMembersRead.
bool PathIs(const std::vector<Step>& path, std::string_view pattern) {
  for (const Step& step : path) {
    const std::string_view name = pattern.substr(0, pattern.find('.'));
    const bool matches = step.into_list ? name == "[]" : name != "[]" && name == step.name;
    if (pattern.empty() || !matches) return false;
    pattern.remove_prefix(std::min(pattern.size(), name.size() + 1));
  }
  return pattern.empty();
}

// What the parser has read of a capture so far. Each entry is read into its
// response as soon as the parser has it whole and then dropped, so that the
// capture's JSON is never held whole; as in the JSON, a member given twice
// counts the second time.
struct ArchiveReading {
  std::vector<Step> path;  // at each depth, how the parser got there
  std::map<std::string, Response> responses;
  std::vector<std::string> order;  // the addresses, first seen first
  size_t entry_count = 0;
  std::string entry_error;  // "entry N: ..." for the first entry that does not read
};

// The parser's word on each event, `depth` the number of lists and objects
// around it: true keeps what it read.
bool KeepParsed(ArchiveReading* reading, int depth, nlohmann::json::parse_event_t event,
                Json& parsed) {
  using Event = nlohmann::json::parse_event_t;
  std::vector<Step>& path = reading->path;
  const size_t at = static_cast<size_t>(depth);
  if (event == Event::array_start) {
    path.resize(at + 1);
    path.back() = Step{true, std::string()};
    return true;
  }
  if (event == Event::key) {
    path.resize(at);
    path.back() = Step{false, parsed.get<std::string>()};
    if (PathIs(path, "log") || PathIs(path, "log.entries")) {
      std::vector<Step> where = std::move(path);
      *reading = ArchiveReading();
      reading->path = std::move(where);
    }
    for (const char* member : kMembersRead) {
      if (PathIs(path, member)) return true;
    }
    return false;
  }
  const bool ends_an_entry =
      depth == 3 && path.size() >= 3 &&
      PathIs({path.begin(), path.begin() + 3}, "log.entries.[]") &&
      (event == Event::object_end || event == Event::array_end || event == Event::value);
  if (!ends_an_entry) return true;
  if (!reading->entry_error.empty()) return false;
  ++reading->entry_count;
  std::string url;
  Response response;
  std::string problem;
  if (!ReadEntry(parsed, &url, &response, &problem)) {
    reading->entry_error = "entry " + std::to_string(reading->entry_count) + ": " + problem;
    return false;
  }
  if (!url.empty() && reading->responses.count(url) == 0) {
    reading->order.push_back(url);
    reading->responses.emplace(url, std::move(response));
  }
  return false;
}

// Reads the capture `content` into `reading`. False, with `error`, when it
// is no HTTP Archive or an entry does not read.
bool ReadEntries(std::string_view content, ArchiveReading* reading, std::string* error) {
  // The JSON reader skips one byte order mark itself, as IsHttpArchive does:
  // a second one is no archive to either.
  const Json::parser_callback_t keep = [reading](int depth, nlohmann::json::parse_event_t event,
                                                 Json& parsed) {
    return KeepParsed(reading, depth, event, parsed);
  };
  Json archive = Json::parse(content.begin(), content.end(), keep, false);
  if (archive.is_discarded()) {
    *error = "not an HTTP Archive: the JSON does not parse";
    return false;
  }
  if (!archive.is_object()) {
    *error = std::string("not an HTTP Archive: the JSON is ") +
             (archive.is_array() ? "a list" : "a lone value") + ", not an object with log.entries";
    return false;
  }
  Json* log = Member(archive, "log");
  Json* entries = log != nullptr ? Member(*log, "entries") : nullptr;
  if (entries == nullptr || !entries->is_array()) {
    *error = "not an HTTP Archive: no log.entries list";
    return false;
  }
  if (!reading->entry_error.empty()) {
    *error = reading->entry_error;
    return false;
  }
  return true;
}

// The pages of the responses read, their bodies moved out of `reading`.
void TakePages(ArchiveReading* reading, std::map<std::string, refhost::Page>* pages) {
  pages->clear();
  // Each address's page: the response it ends at, after its redirects.
  std::vector<std::pair<const std::string*, Response*>> served;
  std::map<const Response*, size_t> uses;
  for (const std::string& url : reading->order) {
    std::string final_url = url;
    Response* response = &reading->responses.at(url);
    int hops = 0;
    while (IsRedirect(response->status) && !response->redirect.empty() && hops < kMaxRedirects) {
      final_url = ResolveReference(final_url, response->redirect);
      const auto next = reading->responses.find(final_url);
      response = next == reading->responses.end() ? nullptr : &next->second;
      if (response == nullptr) break;
      ++hops;
    }
    // A redirect that leads out of the capture, or round in circles, gives
    // no page: the host would have got none.
    if (response == nullptr || (IsRedirect(response->status) && !response->redirect.empty())) {
      continue;
    }
    refhost::Page page;
    page.location = final_url;
    page.headers = headers::RedactHeaders(response->headers);
    pages->emplace(url, std::move(page));
    served.emplace_back(&url, response);
    ++uses[response];
  }
  // A body that several addresses lead to is copied to all but the last.
  for (const auto& [url, response] : served) {
    std::string& text = pages->at(*url).text;
    if (--uses[response] == 0) {
      text = std::move(response->body);
    } else {
      text = response->body;
    }
  }
}

}  // namespace

bool ReadHttpArchive(std::string_view content, std::map<std::string, refhost::Page>* pages,
                     std::string* error) {
  ArchiveReading reading;
  if (!ReadEntries(content, &reading, error)) return false;
  TakePages(&reading, pages);
  return true;
}

bool LoadSiteFile(const std::string& path, std::string* error) {
  std::string content;
  std::string problem;
  // A file that cannot be read is told of as a manifest, the usual site.
  if (!refhost::ReadInputFile(path, &content, &problem) || !IsHttpArchive(content)) {
    return refhost::LoadSite(path, error);
  }
  try {
    ArchiveReading reading;
    const bool read = ReadEntries(content, &reading, &problem);
    // The file's bytes go before the pages are made of what was read.
    std::string().swap(content);
    if (!read) {
      *error = path + ": " + problem;
      return false;
    }
    TakePages(&reading, &refhost::Host().pages);
  } catch (const std::bad_alloc&) {
    refhost::Host().pages.clear();
    *error = "cannot read the capture " + path + ": out of memory";
    return false;
  }
  return true;
}

bool DecodeBase64(std::string_view text, std::string* bytes) {
  bytes->clear();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return false;
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    if (value < 0) return false;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes->push_back(static_cast<char>((bits >> held) & 0xFFu));
    }
  }
  return true;
}

}  // namespace hostcli
