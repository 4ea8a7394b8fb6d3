#include "tessaly_host/pages/har_site.h"

#include <cstdint>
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

const Json* Member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::string TextMember(const Json& object, const char* name) {
  const Json* member = Member(object, name);
  return member != nullptr && member->is_string() ? member->get<std::string>() : std::string();
}

bool IsRedirect(long status) { return status >= 300 && status < 400; }

// The header lines of a response. HTTP/2's pseudo-headers (":status") are
// no header lines a host reports, and are left out.
bool ReadHeaders(const Json& response, Response* out, std::string* location, std::string* error) {
  const Json* headers = Member(response, "headers");
  if (headers == nullptr) return true;
  if (!headers->is_array()) {
    *error = "response.headers is not a list";
    return false;
  }
  for (const Json& header : *headers) {
    const Json* name = Member(header, "name");
    const Json* value = Member(header, "value");
    if (name == nullptr || !name->is_string() || value == nullptr || !value->is_string()) {
      *error = "a response header without a name and a value";
      return false;
    }
    const std::string name_text = name->get<std::string>();
    if (name_text.empty() || name_text[0] == ':') continue;
    if (SameIgnoringAsciiCase(name_text, "location") && location->empty())
      *location = value->get<std::string>();
    if (!out->headers.empty()) out->headers += "\r\n";
    out->headers += name_text + ": " + value->get<std::string>();
  }
  return true;
}

bool ReadBody(const Json& response, Response* out, std::string* error) {
  const Json* content = Member(response, "content");
  if (content == nullptr) return true;
  const Json* text = Member(*content, "text");
  if (text == nullptr || text->is_null()) return true;
  if (!text->is_string()) {
    *error = "response.content.text is not a text";
    return false;
  }
  const std::string encoding = TextMember(*content, "encoding");
  if (encoding.empty()) {
    out->body = text->get<std::string>();
  } else if (encoding == "base64") {
    if (!DecodeBase64(text->get<std::string>(), &out->body)) {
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
bool ReadEntry(const Json& entry, std::string* url, Response* out, std::string* error) {
  const Json* request = Member(entry, "request");
  const Json* response = Member(entry, "response");
  const Json* address = request != nullptr ? Member(*request, "url") : nullptr;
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
  out->redirect = TextMember(*response, "redirectURL");
  if (out->redirect.empty()) out->redirect = location;
  *url = address->get<std::string>();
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

bool ReadHttpArchive(std::string_view content, std::map<std::string, refhost::Page>* pages,
                     std::string* error) {
  // The JSON reader skips one byte order mark itself, as IsHttpArchive does:
  // a second one is no archive to either.
  const Json archive = Json::parse(content.begin(), content.end(), nullptr, false);
  if (archive.is_discarded()) {
    *error = "not an HTTP Archive: the JSON does not parse";
    return false;
  }
  if (!archive.is_object()) {
    *error = std::string("not an HTTP Archive: the JSON is ") +
             (archive.is_array() ? "a list" : "a lone value") + ", not an object with log.entries";
    return false;
  }
  const Json* log = Member(archive, "log");
  const Json* entries = log != nullptr ? Member(*log, "entries") : nullptr;
  if (entries == nullptr || !entries->is_array()) {
    *error = "not an HTTP Archive: no log.entries list";
    return false;
  }
  std::map<std::string, Response> responses;
  std::vector<std::string> order;
  for (size_t i = 0; i < entries->size(); ++i) {
    std::string url;
    Response response;
    std::string problem;
    if (!ReadEntry((*entries)[i], &url, &response, &problem)) {
      *error = "entry " + std::to_string(i + 1) + ": " + problem;
      return false;
    }
    if (url.empty() || responses.count(url) != 0) continue;
    order.push_back(url);
    responses.emplace(url, std::move(response));
  }

  pages->clear();
  for (const std::string& url : order) {
    std::string final_url = url;
    const Response* response = &responses.at(url);
    int hops = 0;
    while (IsRedirect(response->status) && !response->redirect.empty() && hops < kMaxRedirects) {
      final_url = ResolveReference(final_url, response->redirect);
      const auto next = responses.find(final_url);
      response = next == responses.end() ? nullptr : &next->second;
      if (response == nullptr) break;
      ++hops;
    }
    // A redirect that leads out of the capture, or round in circles, gives
    // no page: the host would have got none.
    if (response == nullptr || (IsRedirect(response->status) && !response->redirect.empty())) {
      continue;
    }
    refhost::Page page;
    page.text = response->body;
    page.location = final_url;
    page.headers = headers::RedactHeaders(response->headers);
    pages->emplace(url, std::move(page));
  }
  return true;
}

bool LoadSiteFile(const std::string& path, std::string* error) {
  std::string content;
  std::string problem;
  // A file that cannot be read is told of as a manifest, the usual site.
  if (!refhost::ReadInputFile(path, &content, &problem) || !IsHttpArchive(content)) {
    return refhost::LoadSite(path, error);
  }
  if (!ReadHttpArchive(content, &refhost::Host().pages, &problem)) {
    *error = path + ": " + problem;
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
