#include "completion/info_store.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace completion {
namespace {

struct InfoEntry {
  std::string key;
  std::string link;
  std::string text;
};

std::string link_info;
std::deque<InfoEntry> info_store;

std::deque<InfoEntry>::iterator FirstKeyed(const std::string& key) {
  return std::find_if(info_store.begin(), info_store.end(),
                      [&key](const InfoEntry& entry) { return entry.key == key; });
}

}  // namespace

const std::string& LinkInfo() { return link_info; }

void SetLinkInfo(std::string info) { link_info = std::move(info); }

void FileLink(const std::string& direct_link, const std::string& details_link) {
  SetInfo(direct_link, details_link, link_info);
}

std::string GetInfo(const std::string& key) {
  const auto entry = FirstKeyed(key);
  return entry == info_store.end() ? std::string() : entry->text;
}

void SetInfo(const std::string& key, const std::string& link, const std::string& text) {
  const auto entry = FirstKeyed(key);
  if (text.empty()) {
    if (entry != info_store.end()) info_store.erase(entry);
    return;
  }
  if (entry == info_store.end()) {
    info_store.push_back(InfoEntry{key, link, text});
    if (info_store.size() > kInfoStoreLimit) info_store.pop_front();
  } else if (entry->text != text) {
    entry->link = link;
    entry->text = text;
  }
}

}  // namespace completion
