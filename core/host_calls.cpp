#include "core/host_calls.h"

#include "core/state.h"
#include "text/text.h"

namespace core {

std::string g_host_reply;

int32_t PLG_CALL ReceiveReply(const char* text) {
  const std::string_view reply = text::TextOf(text);
  // Grown in place, the slot would hold the old storage and the new at once,
  // at up to twice the reply's size. A text longer than the storage never
  // lies in it.
  if (reply.size() > g_host_reply.capacity()) std::string().swap(g_host_reply);
  g_host_reply.assign(reply);
  return 0;
}

namespace {

// Looks a service up at the moment of the call; null when the host has no
// GetProc yet or does not supply the name.
template <typename Fn>
Fn Service(const char* name) {
  return reinterpret_cast<Fn>(ServiceAddress(name));
}

// Runs one replying host call as the reply convention asks: empty the slot,
// call, take the slot. A missing function leaves the reply empty.
template <typename Call>
std::string AskHost(Call call) {
  g_host_reply.clear();
  call();
  std::string reply;
  reply.swap(g_host_reply);
  return reply;
}

std::string AskReplyOnlyService(const char* name) {
  return AskHost([name] {
    if (auto service = Service<ReplyOnlyFn>(name)) service(ReceiveReply);
  });
}

}  // namespace

void* ServiceAddress(const char* name) {
  if (g_plugin.host.get_proc == nullptr) return nullptr;
  return g_plugin.host.get_proc(name);
}

bool HasHost() { return g_plugin.host.get_proc != nullptr; }

bool IsRegistered() { return g_plugin.host.fetch_page != nullptr; }

void LogLine(const std::string& text) {
  if (g_plugin.host.log_line != nullptr) g_plugin.host.log_line(text.c_str());
}

void LogDebug(const std::string& text) {
  if (g_plugin.debug_mode) LogLine(text);
}

int32_t SetResult(const std::string& line) {
  if (g_plugin.host.set_result == nullptr) return 0;
  return g_plugin.host.set_result(line.c_str());
}

void WriteTextFile(const std::string& path, const char* content) {
  if (g_plugin.host.write_text_file != nullptr) {
    g_plugin.host.write_text_file(path.c_str(), content);
  }
}

namespace {

// The page that a FetchPage under way is read into, and what its reply is
// searched for; no page outside the call. The host's reply callback carries
// no context of its own.
struct PageReply {
  PageBuffer* page = nullptr;
  std::string_view find;
  int64_t found_at = 0;
};
PageReply g_page_reply;

int32_t PLG_CALL ReceivePage(const char* text) {
  PageReply& reply = g_page_reply;
  if (reply.page == nullptr) return 0;
  PageBuffer* const page = reply.page;
  const std::string_view copied = text::TextOf(text);
  if (page->bytes == nullptr || copied.size() > page->capacity) {
    page->bytes.reset();  // before the larger storage is taken
    page->bytes.reset(new char[copied.size() + 1]);
    page->capacity = copied.size();
  }
  reply.found_at = text::CopyFindingText(copied, page->bytes.get(), reply.find);
  CutPage(page, copied.size());
  return 0;
}

}  // namespace

std::string_view PageText(const PageBuffer& page) {
  return page.bytes == nullptr ? std::string_view() : std::string_view(page.bytes.get(), page.size);
}

const char* PageCString(const PageBuffer& page) {
  return page.bytes == nullptr ? "" : page.bytes.get();
}

void CutPage(PageBuffer* page, size_t size) {
  if (page->bytes == nullptr || size > page->capacity) return;
  page->size = size;
  page->bytes[size] = '\0';
}

int64_t FetchPageFindingText(const std::string& url, PageBuffer* page, std::string_view find) {
  CutPage(page, 0);
  g_page_reply = {page, find, 0};
  if (g_plugin.host.fetch_page != nullptr) g_plugin.host.fetch_page(url.c_str(), ReceivePage);
  const int64_t found_at = g_page_reply.found_at;
  g_page_reply = {};
  return found_at;
}

std::string GetHeaders() { return AskReplyOnlyService("GetHeaders"); }
std::string GetLocation() { return AskReplyOnlyService("GetLocation"); }
std::string GetExeName() { return AskReplyOnlyService("GetExeName"); }
std::string GetPlgName() { return AskReplyOnlyService("GetPlgName"); }

std::string GetOption(const std::string& key, const std::string& default_value) {
  return AskHost([&] {
    if (auto service = Service<GetOptionFn>("GetOption")) {
      service(g_plugin.plugin_name.c_str(), key.c_str(), default_value.c_str(), ReceiveReply);
    }
  });
}

std::string SimpleOptions(const std::string& form) {
  return AskHost([&form] {
    if (auto service = Service<SimpleOptionsFn>("SimpleOptions")) {
      service(form.c_str(), ReceiveReply);
    }
  });
}

void SetOption(const std::string& key, const std::string& value) {
  if (auto service = Service<SetOptionFn>("SetOption")) {
    service(g_plugin.plugin_name.c_str(), key.c_str(), value.c_str());
  }
}

int32_t GetVersion() {
  auto service = Service<GetVersionFn>("GetVersion");
  return service != nullptr ? service() : 0;
}

}  // namespace core
