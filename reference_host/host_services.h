// The reference host's functions and services, over plain data: every host
// function and service the plug-in uses, answered from HostData and recorded
// in it.
//
// The host functions carry no context, so there is one host per process:
// Host() is its data, ResetHost() starts afresh.
#ifndef TESSALY_REFERENCE_HOST_HOST_SERVICES_H
#define TESSALY_REFERENCE_HOST_HOST_SERVICES_H

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/boundary.h"

namespace refhost {

// A page the host can fetch. After a fetch of it, "GetLocation" answers
// `location` and "GetHeaders" answers `headers`.
struct Page {
  std::string text;
  std::string location;
  std::string headers;  // header lines joined by CR LF, as the host reports them
};

// `lines` as Page::headers holds them: joined by CR LF, none after the last.
std::string JoinedHeaderLines(const std::vector<std::string>& lines);

struct MessageBoxCall {
  std::string text;
  std::string caption;
  uint32_t type = 0;
};

struct OptionWrite {
  std::string section;
  std::string key;
  std::string value;
};

// Option names ordered as the host's profile compares them: a section or a
// key is the same whatever the case of its ASCII letters
// ("forcelanguage" is "ForceLanguage"); the first spelling stored stays.
struct ProfileNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
struct OptionKeyLess {
  bool operator()(const std::pair<std::string, std::string>& a,
                  const std::pair<std::string, std::string>& b) const;
};
// (section, key) -> value.
using OptionMap = std::map<std::pair<std::string, std::string>, std::string, OptionKeyLess>;

// The version a host reports unless told otherwise: a current download
// manager, which registers the plug-in and names its program.
inline constexpr int32_t kDefaultHostVersion = 2049;

struct HostData {
  // --- What the host serves ---
  int32_t version = kDefaultHostVersion;  // "GetVersion"
  std::string exe_name;                   // "GetExeName"
  std::string plg_name;                   // "GetPlgName"
  std::map<std::string, Page> pages;      // by exact URL; an unknown URL gets no reply
  OptionMap options;
  std::deque<std::string> form_replies;  // "SimpleOptions" answers in turn; none left: ""
  int32_t message_box_answer = 1;
  std::set<std::string> withheld_services;  // GetProc answers null for these names
  std::set<std::string> silent_services;    // these never call the reply callback

  // --- What the host saw, in order ---
  std::vector<std::string> log;                                    // LogLine texts
  std::vector<std::string> results;                                // SetResult lines
  std::vector<std::string> fetched;                                // FetchPage URLs
  std::vector<std::string> forms;                                  // "SimpleOptions" descriptors
  std::vector<std::pair<std::string, std::string>> written_files;  // WriteTextFile (path, content)
  std::vector<OptionWrite> option_writes;                          // "SetOption"
  std::vector<OptionWrite> option_reads;  // "GetOption": section, key and the default passed
  std::vector<MessageBoxCall> message_boxes;
  // Every host function and service call, one entry each: the function's
  // name, and for GetProc "GetProc:" + the service asked for. For order tests.
  std::vector<std::string> calls;

  int32_t set_result_answer = 7;  // what SetResult returns, to tell it apart

  // --- Set by fetching ---
  std::string current_location;
  std::string current_headers;

  // --- For a live host (tessaly-host). Unset, the host serves and records
  // only, as above; set, a hook takes over the part it names. ---
  // Serves FetchPage instead of `pages`: true with `page` filled, false when
  // no page was obtained.
  bool (*page_source)(const std::string& url, Page* page) = nullptr;
  // Answers "SimpleOptions" instead of `form_replies`; "" is a cancelled form.
  std::string (*form_handler)(const std::string& form) = nullptr;
  // Shows a message box once it is recorded, and answers it instead of
  // message_box_answer.
  int32_t (*message_box_handler)(const MessageBoxCall& box) = nullptr;
  // Told of each LogLine text and each SetResult line as it arrives.
  void (*log_observer)(const std::string& text) = nullptr;
  void (*result_observer)(const std::string& line) = nullptr;
  // WriteTextFile also writes the file, byte for byte, by WriteWholeFile
  // (replaced in one step, or written into when it is a FIFO or a device);
  // the paths it could not write are kept in failed_writes, each with the
  // system's reason.
  bool write_files = false;
  std::vector<std::pair<std::string, std::string>> failed_writes;
};

HostData& Host();
void ResetHost();

// The host functions, as handed to PlgInit.
int32_t PLG_CALL FetchPage(const char* url, ReplyCallback reply);
int32_t PLG_CALL LogLine(const char* text);
void* PLG_CALL GetProc(const char* service_name);
int32_t PLG_CALL WriteTextFile(const char* path, const char* content);
int32_t PLG_CALL SetResult(const char* result_line);

// The message box the host supplies to the plug-in: records the call and
// answers message_box_answer.
int32_t PLG_CALL RecordMessageBox(void* owner, const char* text, const char* caption,
                                  uint32_t type);

}  // namespace refhost

#endif  // TESSALY_REFERENCE_HOST_HOST_SERVICES_H
