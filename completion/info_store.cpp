#include "completion/info_store.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <list>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace completion {
namespace {

// One request's information, held once for all the links it filed.
struct RequestInfo {
  uint64_t id = 0;
  std::string details_link;
  std::string text;
  size_t link_count = 0;
};

struct FiledLink {
  std::string key;
  uint64_t request_id = 0;
};

std::string link_info;

// The request that files links now: set by the first link a request files,
// cleared by SetLinkInfo, which begins the next request.
bool has_current_request = false;
uint64_t current_request_id = 0;
uint64_t next_request_id = 1;

// Oldest first, ids rising. Only requests that still have links are kept.
std::deque<RequestInfo> requests;
// Oldest first. A request's links are filed while it is the newest, so the
// request ids rise along the list too, and the oldest request's links lead it.
std::list<FiledLink> links;
// The links by key; each key is filed once. The views point into `links`,
// whose elements never move.
std::unordered_map<std::string_view, std::list<FiledLink>::iterator> links_by_key;

std::deque<RequestInfo>::iterator RequestOf(uint64_t id) {
  return std::lower_bound(
      requests.begin(), requests.end(), id,
      [](const RequestInfo& request, uint64_t wanted) { return request.id < wanted; });
}

// Forgets one link, and its request with the last one.
void Forget(std::list<FiledLink>::iterator link) {
  const auto request = RequestOf(link->request_id);
  if (request != requests.end() && request->id == link->request_id && --request->link_count == 0) {
    if (has_current_request && request->id == current_request_id) has_current_request = false;
    requests.erase(request);
  }
  links_by_key.erase(link->key);
  links.erase(link);
}

void BeginRequest(const std::string& details_link) {
  current_request_id = next_request_id++;
  has_current_request = true;
  requests.push_back(RequestInfo{current_request_id, details_link, link_info, 0});
  if (requests.size() > kInfoStoreRequestLimit) {
    const uint64_t oldest = requests.front().id;
    while (!links.empty() && links.front().request_id == oldest) Forget(links.begin());
  }
}

}  // namespace

const std::string& LinkInfo() { return link_info; }

void SetLinkInfo(std::string info) {
  link_info = std::move(info);
  has_current_request = false;
}

void FileLink(const std::string& direct_link, const std::string& details_link) {
  const auto filed = links_by_key.find(direct_link);
  if (filed != links_by_key.end()) {
    if (has_current_request && filed->second->request_id == current_request_id) return;
    Forget(filed->second);  // filed again: it belongs to this request now
  }
  if (!has_current_request) BeginRequest(details_link);
  links.push_back(FiledLink{direct_link, current_request_id});
  links_by_key.emplace(links.back().key, std::prev(links.end()));
  RequestOf(current_request_id)->link_count += 1;
  if (links.size() > kInfoStoreLinkLimit) Forget(links.begin());
}

std::string GetInfo(const std::string& key) {
  const auto filed = links_by_key.find(key);
  if (filed == links_by_key.end()) return std::string();
  return RequestOf(filed->second->request_id)->text;
}

void RemoveInfo(const std::string& key) {
  const auto filed = links_by_key.find(key);
  if (filed != links_by_key.end()) Forget(filed->second);
}

}  // namespace completion
