/*
 * Answers each host function and service from one process-wide HostData and records the call
 * there, so that what the plug-in asked for can be read back afterwards. GetProc hands out the
 * services by name; most of them answer through Reply, which calls the caller's callback before
 * the service returns. FetchPage also sets the location and headers that GetLocation and
 * GetHeaders report until the next fetch. Where a hook is set in HostData, it decides the answer,
 * but the call is recorded first.
 */
#include "reference_host/host_services.h"

#include "reference_host/input_files.h"

namespace refhost {

namespace {

HostData g_host;

// A null text becomes "", since building a std::string from a null pointer is undefined; the
// records therefore don't tell null from empty.
std::string TextOf(const char* text) { return text == nullptr ? std::string() : text; }

// Works on ASCII alone, whatever the locale: 'Q' (81) becomes 81 - 65 + 97 = 113, 'q', while the
// bytes of a UTF-8 letter stay as they are.
char LowerAsciiLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A service answers through the caller's callback, unless the test made it
// silent or the caller gave none.
void Reply(const char* service, ReplyCallback reply, const std::string& answer) {
  // A silent service makes no callback at all, which the caller can tell from an empty answer; the
  // service's own return value stays 1.
  if (reply == nullptr || g_host.silent_services.count(service) != 0) return;
  reply(answer.c_str());
}

}  // namespace

bool ProfileNameLess::operator()(const std::string& a, const std::string& b) const {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after the ASCII letters whether or not
    // plain char is signed.
    const unsigned char left = static_cast<unsigned char>(LowerAsciiLetter(a[i]));
    const unsigned char right = static_cast<unsigned char>(LowerAsciiLetter(b[i]));
    if (left != right) return left < right;
  }
  // With the common part equal, the shorter name comes first: "Lang" against "LANGUAGE" matches
  // over four letters, then 4 < 8 gives true.
  return a.size() < b.size();
}

bool OptionKeyLess::operator()(const std::pair<std::string, std::string>& a,
                               const std::pair<std::string, std::string>& b) const {
  const ProfileNameLess less;
  if (less(a.first, b.first)) return true;
  // Sections that differ only in case are less in neither direction and fall through to the keys;
  // without this second test the order would contradict itself and the map could lose entries.
  if (less(b.first, a.first)) return false;
  return less(a.second, b.second);
}

namespace {

int32_t PLG_CALL GetVersion() {
  g_host.calls.push_back("GetVersion");
  return g_host.version;
}

int32_t PLG_CALL GetExeName(ReplyCallback reply) {
  g_host.calls.push_back("GetExeName");
  Reply("GetExeName", reply, g_host.exe_name);
  return 1;
}

int32_t PLG_CALL GetPlgName(ReplyCallback reply) {
  g_host.calls.push_back("GetPlgName");
  Reply("GetPlgName", reply, g_host.plg_name);
  return 1;
}

int32_t PLG_CALL GetOption(const char* section, const char* key, const char* default_value,
                           ReplyCallback reply) {
  g_host.calls.push_back("GetOption");
  g_host.option_reads.push_back({TextOf(section), TextOf(key), TextOf(default_value)});
  const auto stored = g_host.options.find({TextOf(section), TextOf(key)});
  // A stored value wins even when it is empty; the default serves only when the option is absent.
  Reply("GetOption", reply,
        stored != g_host.options.end() ? stored->second : TextOf(default_value));
  return 1;
}

int32_t PLG_CALL SetOption(const char* section, const char* key, const char* value) {
  g_host.calls.push_back("SetOption");
  g_host.options[{TextOf(section), TextOf(key)}] = TextOf(value);
  g_host.option_writes.push_back({TextOf(section), TextOf(key), TextOf(value)});
  return 1;
}

// A silent form keeps its prepared answer for the next form.
int32_t PLG_CALL SimpleOptions(const char* form, ReplyCallback reply) {
  g_host.calls.push_back("SimpleOptions");
  g_host.forms.push_back(TextOf(form));
  if (g_host.silent_services.count("SimpleOptions") != 0) return 1;
  std::string answer;
  // A set handler replaces the queue entirely: its "" is passed on as the answer, and form_replies
  // is left untouched.
  if (g_host.form_handler != nullptr) {
    answer = g_host.form_handler(TextOf(form));
  } else if (!g_host.form_replies.empty()) {
    // Copied before the pop, which destroys the element that front() refers to.
    answer = g_host.form_replies.front();
    g_host.form_replies.pop_front();
  }
  Reply("SimpleOptions", reply, answer);
  return 1;
}

int32_t PLG_CALL GetHeaders(ReplyCallback reply) {
  g_host.calls.push_back("GetHeaders");
  Reply("GetHeaders", reply, g_host.current_headers);
  return 1;
}

int32_t PLG_CALL GetLocation(ReplyCallback reply) {
  g_host.calls.push_back("GetLocation");
  Reply("GetLocation", reply, g_host.current_location);
  return 1;
}

// Handed on to the list library; the plug-in itself never calls it.
int32_t PLG_CALL AddQuery(const char*) {
  g_host.calls.push_back("AddQuery");
  return 1;
}

// Names match exactly, case included. The caller must cast the address back to the service's own
// signature before calling it.
void* ServiceAddress(const std::string& name) {
  if (name == "GetVersion") return reinterpret_cast<void*>(&GetVersion);
  if (name == "GetExeName") return reinterpret_cast<void*>(&GetExeName);
  if (name == "GetPlgName") return reinterpret_cast<void*>(&GetPlgName);
  if (name == "GetOption") return reinterpret_cast<void*>(&GetOption);
  if (name == "SetOption") return reinterpret_cast<void*>(&SetOption);
  if (name == "SimpleOptions") return reinterpret_cast<void*>(&SimpleOptions);
  if (name == "GetHeaders") return reinterpret_cast<void*>(&GetHeaders);
  if (name == "GetLocation") return reinterpret_cast<void*>(&GetLocation);
  if (name == "AddQuery") return reinterpret_cast<void*>(&AddQuery);
  return nullptr;
}

}  // namespace

std::string JoinedHeaderLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Goes by position, not by whether the text is still empty, so an empty first line keeps its
    // separator: {"", "B: 2"} gives CR LF, then "B: 2".
    if (i != 0) joined += "\r\n";
    joined += lines[i];
  }
  return joined;
}

HostData& Host() { return g_host; }

// Assigns over the same object, so a reference from Host() stays valid, while hooks, queues and
// records all return to their defaults.
void ResetHost() { g_host = HostData(); }

int32_t PLG_CALL FetchPage(const char* url, ReplyCallback reply) {
  g_host.calls.push_back("FetchPage");
  g_host.fetched.push_back(TextOf(url));
  Page fetched;
  const Page* page = nullptr;
  if (g_host.page_source != nullptr) {
    // When the source returns false the fetch fails; `pages` is not tried as a fallback.
    if (g_host.page_source(TextOf(url), &fetched)) page = &fetched;
  } else {
    const auto known = g_host.pages.find(TextOf(url));
    if (known != g_host.pages.end()) page = &known->second;
  }
  if (page == nullptr) {
    // Cleared so that a failed fetch doesn't leave the previous page's location and headers to be
    // reported as its own.
    g_host.current_location.clear();
    g_host.current_headers.clear();
    return 0;
  }
  // Set before the reply, so a callback that asks for GetLocation or GetHeaders gets those of this
  // page.
  g_host.current_location = page->location;
  g_host.current_headers = page->headers;
  if (reply != nullptr) reply(page->text.c_str());
  return 1;
}

int32_t PLG_CALL LogLine(const char* text) {
  g_host.calls.push_back("LogLine");
  g_host.log.push_back(TextOf(text));
  if (g_host.log_observer != nullptr) g_host.log_observer(g_host.log.back());
  return 1;
}

void* PLG_CALL GetProc(const char* service_name) {
  const std::string name = TextOf(service_name);
  g_host.calls.push_back("GetProc:" + name);
  // Checked before the lookup, so a service that exists can be made to look missing; the request
  // is recorded either way.
  if (g_host.withheld_services.count(name) != 0) return nullptr;
  return ServiceAddress(name);
}

int32_t PLG_CALL WriteTextFile(const char* path, const char* content) {
  g_host.calls.push_back("WriteTextFile");
  g_host.written_files.emplace_back(TextOf(path), TextOf(content));
  std::string reason;
  // A failed write shows only in failed_writes: the caller still gets 1, and written_files already
  // holds the text.
  if (g_host.write_files && !WriteWholeFile(TextOf(path), TextOf(content), &reason)) {
    g_host.failed_writes.emplace_back(TextOf(path), reason);
  }
  return 1;
}

int32_t PLG_CALL SetResult(const char* result_line) {
  g_host.calls.push_back("SetResult");
  g_host.results.push_back(TextOf(result_line));
  if (g_host.result_observer != nullptr) g_host.result_observer(g_host.results.back());
  return g_host.set_result_answer;
}

int32_t PLG_CALL RecordMessageBox(void*, const char* text, const char* caption, uint32_t type) {
  g_host.message_boxes.push_back({TextOf(text), TextOf(caption), type});
  if (g_host.message_box_handler != nullptr) {
    return g_host.message_box_handler(g_host.message_boxes.back());
  }
  return g_host.message_box_answer;
}

}  // namespace refhost

#if !defined(_WIN32)
// The plug-in finds its message box in the process by this name (POSIX), as
// it finds MessageBoxA in user32 on Win32. Kept in this file so that every
// program that uses the host functions carries it.
extern "C" PLG_EXPORT int32_t MessageBoxA(void* owner, const char* text, const char* caption,
                                          uint32_t type) {
  return refhost::RecordMessageBox(owner, text, caption, type);
}
#endif
