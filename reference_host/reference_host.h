// The reference host: every host function and service the plug-in uses,
// implemented over plain data, and the loading of the plug-in module with its
// six exports. The tests and tessaly-host drive the plug-in through it.
//
// The host functions carry no context, so there is one host per process:
// Host() is its data, ResetHost() starts afresh.
#ifndef TESSALY_REFERENCE_HOST_REFERENCE_HOST_H
#define TESSALY_REFERENCE_HOST_REFERENCE_HOST_H

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/boundary.h"
#include "platform/platform.h"

namespace refhost {

// A page the host can fetch. After a fetch of it, "GetLocation" answers
// `location` and "GetHeaders" answers `headers`.
struct Page {
  std::string text;
  std::string location;
  std::string headers;  // header lines joined by CR LF, as the host reports them
};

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

// The version a host reports unless told otherwise: a current download
// manager, which registers the plug-in and names its program.
inline constexpr int32_t kDefaultHostVersion = 2049;

struct HostData {
  // --- What the host serves ---
  // "GetVersion"
  int32_t version = kDefaultHostVersion;
  std::string exe_name;               // "GetExeName"
  std::string plg_name;               // "GetPlgName"
  std::map<std::string, Page> pages;  // by exact URL; an unknown URL gets no reply
  std::map<std::pair<std::string, std::string>, std::string> options;  // (section, key)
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
  // WriteTextFile also writes the file, byte for byte; the paths it could not
  // write are kept in failed_writes.
  bool write_files = false;
  std::vector<std::string> failed_writes;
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

// The plug-in module and its exports.
struct PluginModule {
  platform::LibraryHandle library = nullptr;
  PlgInitFn init = nullptr;
  PlgNoArgFn destroy = nullptr;
  PlgNoArgFn get_about = nullptr;
  PlgGetDirectLinkFn get_direct_link = nullptr;
  PlgNoArgFn get_options = nullptr;
  PlgOnSuccessFn on_success = nullptr;
};

// Loads the module at `path` and looks up the six exports by their plain
// names. Also routes the module's message boxes to RecordMessageBox (POSIX:
// the host program exports MessageBoxA; Win32: the module's import of
// user32!MessageBoxA is patched). False, with `error` set, when the module or
// an export is missing.
bool LoadPluginModule(const std::string& path, PluginModule* module, std::string* error);
void UnloadPluginModule(PluginModule* module);

// Calls PlgInit with the host functions above.
int32_t InitPlugin(const PluginModule& module, int32_t debug, const std::string& work_dir);

// The most that any input file may hold: a site's manifest and pages, and
// tessaly-host's options and answers.
inline constexpr uint64_t kMaxInputBytes = uint64_t{256} << 20;

// Reads the regular file at `path` whole, byte for byte. False, with `error`
// saying why in a few words (missing, a folder, a device or pipe, larger
// than kMaxInputBytes, unreadable), for anything else.
bool ReadInputFile(const std::string& path, std::string* content, std::string* error);

// Reads a fixture site: a manifest of pages (see fixtures/site/manifest.txt)
// into Host().pages. False, with `error` set, when it does not parse or a
// page file cannot be read.
bool LoadSite(const std::string& manifest_path, std::string* error);

// Writes `pages` as a fixture site that LoadSite reads back unchanged:
// `folder`/manifest.txt and one page file per page with a text, in the order
// given (made with its folder if missing; existing files of those names are
// replaced). False, with `error` set, when an address or header cannot be
// kept on one manifest line, or a file cannot be written.
bool SaveSite(const std::string& folder, const std::vector<std::pair<std::string, Page>>& pages,
              std::string* error);

}  // namespace refhost

#endif  // TESSALY_REFERENCE_HOST_REFERENCE_HOST_H
