// The host binding: the reply slot and one procedure per host function and
// service. Each procedure is safe before PlgInit and with a service the host
// does not supply: nothing is called, and a reply counts as empty.
#ifndef TESSALY_CORE_HOST_CALLS_H
#define TESSALY_CORE_HOST_CALLS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/boundary.h"

namespace core {

// The single reply slot that every replying host call fills.
extern std::string g_host_reply;

// The plug-in's reply callback: copies the text (null counts as empty) into
// g_host_reply, replacing what was there, into the storage it has where the
// text fits; where it does not, that storage is let go before the text's is
// taken, so that the slot never holds two copies.
int32_t PLG_CALL ReceiveReply(const char* text);

// True once a PlgInit has handed over the host's functions.
bool HasHost();

// True once a PlgInit has registered the plug-in and bound FetchPage.
bool IsRegistered();

// One entry in the host's log.
void LogLine(const std::string& text);
// The same, only while DebugMode is on.
void LogDebug(const std::string& text);

// Hands a result line to the host; returns what the host answered (0 unbound).
int32_t SetResult(const std::string& line);

void WriteTextFile(const std::string& path, const char* content);

// A fetched page: the host's reply, copied once into storage of the
// plug-in's and never cleared first, as growing a std::string would. The
// pages of one request are read into one such buffer. A reply is a C string,
// so the page holds no NUL: `bytes` holds `size` bytes and a NUL behind them,
// except before the first reply (null bytes, size 0).
struct PageBuffer {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  size_t capacity = 0;  // the bytes there is room for, not counting the NUL
};

// The page's text, and the same as a C string ("" while it is empty).
std::string_view PageText(const PageBuffer& page);
const char* PageCString(const PageBuffer& page);

// Cuts the page back to its first `size` bytes (no more than it holds).
void CutPage(PageBuffer* page, size_t size);

// Fetches `url` into *page, replacing what it held, and returns
// text::FindText(page, find) for the page it leaves, from the copy of the
// reply: each byte is compared as it is copied. The page keeps its storage
// where the reply fits; where it does not, that storage is let go before the
// reply's is taken, so that the two never coexist. Every reply the host gives
// during the call replaces the one before; a reply that comes outside the
// call is answered and dropped.
int64_t FetchPageFindingText(const std::string& url, PageBuffer* page, std::string_view find);

// Each of these empties the reply slot, calls the host and returns the reply.
std::string GetHeaders();
std::string GetLocation();
std::string GetExeName();
std::string GetPlgName();
std::string GetOption(const std::string& key, const std::string& default_value);
std::string SimpleOptions(const std::string& form);

void SetOption(const std::string& key, const std::string& value);

// "GetVersion"'s answer; 0 when the service is missing.
int32_t GetVersion();

// The address of a service, looked up by name; null when missing.
void* ServiceAddress(const char* name);

}  // namespace core

#endif  // TESSALY_CORE_HOST_CALLS_H
