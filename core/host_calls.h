// The host binding: the reply slot and one procedure per host function and
// service. Each procedure is safe before PlgInit and with a service the host
// does not supply: nothing is called, and a reply counts as empty.
#ifndef TESSALY_CORE_HOST_CALLS_H
#define TESSALY_CORE_HOST_CALLS_H

#include <cstdint>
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

void WriteTextFile(const std::string& path, const std::string& content);

// Fetches `url` into *page, replacing what it held: the reply slot takes
// *page's storage for the call and hands it back with the reply, so that the
// pages of one request are read into one buffer, allocated once.
void FetchPage(const std::string& url, std::string* page);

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
