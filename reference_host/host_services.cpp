#include "reference_host/reference_host.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace refhost {

namespace {

HostData g_host;

std::string TextOf(const char* text) { return text == nullptr ? std::string() : text; }

// The file exactly as given, no line-end translation: what the plug-in asked
// to be written.
bool WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  file.close();
  return !file.fail();
}

// A service answers through the caller's callback, unless the test made it
// silent or the caller gave none.
void Reply(const char* service, ReplyCallback reply, const std::string& answer) {
  if (reply == nullptr || g_host.silent_services.count(service) != 0) return;
  reply(answer.c_str());
}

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
  if (g_host.form_handler != nullptr) {
    answer = g_host.form_handler(TextOf(form));
  } else if (!g_host.form_replies.empty()) {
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

HostData& Host() { return g_host; }

void ResetHost() { g_host = HostData(); }

int32_t PLG_CALL FetchPage(const char* url, ReplyCallback reply) {
  g_host.calls.push_back("FetchPage");
  g_host.fetched.push_back(TextOf(url));
  Page fetched;
  const Page* page = nullptr;
  if (g_host.page_source != nullptr) {
    if (g_host.page_source(TextOf(url), &fetched)) page = &fetched;
  } else {
    const auto known = g_host.pages.find(TextOf(url));
    if (known != g_host.pages.end()) page = &known->second;
  }
  if (page == nullptr) {
    g_host.current_location.clear();
    g_host.current_headers.clear();
    return 0;
  }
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
  if (g_host.withheld_services.count(name) != 0) return nullptr;
  return ServiceAddress(name);
}

int32_t PLG_CALL WriteTextFile(const char* path, const char* content) {
  g_host.calls.push_back("WriteTextFile");
  g_host.written_files.emplace_back(TextOf(path), TextOf(content));
  if (g_host.write_files && !WriteWholeFile(TextOf(path), TextOf(content))) {
    g_host.failed_writes.push_back(TextOf(path));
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

bool LoadPluginModule(const std::string& path, PluginModule* module, std::string* error) {
  *module = PluginModule();
  platform::LibraryHandle library = platform::LoadLibraryFile(path.c_str());
  if (library == nullptr) {
    *error = "cannot load the plug-in module " + path;
    return false;
  }
  struct Export {
    const char* name;
    void** slot;
  };
  PluginModule found;
  found.library = library;
  void* addresses[6] = {};
  const Export exports[] = {{"PlgInit", &addresses[0]},       {"PlgDestroy", &addresses[1]},
                            {"PlgGetAbout", &addresses[2]},   {"PlgGetDirectLink", &addresses[3]},
                            {"PlgGetOptions", &addresses[4]}, {"PlgOnSuccess", &addresses[5]}};
  for (const Export& entry : exports) {
    *entry.slot = platform::LookUpSymbol(library, entry.name);
    if (*entry.slot == nullptr) {
      platform::ReleaseLibrary(library);
      *error = path + " has no export " + entry.name;
      return false;
    }
  }
  found.init = reinterpret_cast<PlgInitFn>(addresses[0]);
  found.destroy = reinterpret_cast<PlgNoArgFn>(addresses[1]);
  found.get_about = reinterpret_cast<PlgNoArgFn>(addresses[2]);
  found.get_direct_link = reinterpret_cast<PlgGetDirectLinkFn>(addresses[3]);
  found.get_options = reinterpret_cast<PlgNoArgFn>(addresses[4]);
  found.on_success = reinterpret_cast<PlgOnSuccessFn>(addresses[5]);
#if defined(_WIN32)
  // The module's message boxes come here instead of to the screen.
  if (!platform::PatchModuleImport(library, "user32.dll", "MessageBoxA",
                                   reinterpret_cast<void*>(&RecordMessageBox))) {
    platform::ReleaseLibrary(library);
    *error = path + ": cannot route its import user32.dll!MessageBoxA to the host";
    return false;
  }
#endif
  *module = found;
  return true;
}

void UnloadPluginModule(PluginModule* module) {
  platform::ReleaseLibrary(module->library);
  *module = PluginModule();
}

int32_t InitPlugin(const PluginModule& module, int32_t debug, const std::string& work_dir) {
  if (module.init == nullptr) return 0;
  return module.init(&FetchPage, nullptr, &LogLine, &GetProc, &WriteTextFile, &SetResult, debug,
                     work_dir.c_str());
}

// ---- The site manifest (format: fixtures/site/manifest.txt) ----

namespace {

struct ManifestBlock {
  std::string url;
  Page page;
  bool has_page = false;
  bool has_location = false;
  std::vector<std::string> headers;
};

// Joins the block's header lines and puts in the default location.
void FinishBlock(ManifestBlock* block) {
  if (!block->has_location) block->page.location = block->url;
  for (size_t i = 0; i < block->headers.size(); ++i) {
    if (i != 0) block->page.headers += "\r\n";
    block->page.headers += block->headers[i];
  }
}

}  // namespace

bool ReadInputFile(const std::string& path, std::string* content, std::string* error) {
  namespace fs = std::filesystem;
  content->clear();
  std::error_code status;
  const fs::file_status kind = fs::status(path, status);
  if (!fs::exists(kind)) {
    *error = "no such file";
    return false;
  }
  if (status) {
    *error = status.message();
    return false;
  }
  if (fs::is_directory(kind)) {
    *error = "a folder, not a file";
    return false;
  }
  if (!fs::is_regular_file(kind)) {
    *error = "a device, pipe or socket, not a file";
    return false;
  }
  // Read in blocks, counting: the file may have grown, or been swapped for a
  // device, since it was looked at.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot be opened";
    return false;
  }
  char block[65536];
  for (;;) {
    file.read(block, sizeof(block));
    const auto got = static_cast<size_t>(file.gcount());
    if (got == 0) break;
    if (content->size() + got > kMaxInputBytes) {
      content->clear();
      *error = "larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB";
      return false;
    }
    content->append(block, got);
  }
  if (file.bad()) {
    content->clear();
    *error = "cannot be read";
    return false;
  }
  return true;
}

bool LoadSite(const std::string& manifest_path, std::string* error) {
  std::string manifest;
  std::string problem;
  if (!ReadInputFile(manifest_path, &manifest, &problem)) {
    *error = manifest_path + ": cannot read the site manifest: " + problem;
    return false;
  }
  const std::filesystem::path folder = std::filesystem::path(manifest_path).parent_path();
  std::map<std::string, Page> pages;
  ManifestBlock block;
  bool in_block = false;
  auto fail = [&](int line, const std::string& message) {
    *error = manifest_path + ":" + std::to_string(line) + ": " + message;
    return false;
  };
  auto close_block = [&]() {
    if (!in_block) return;
    FinishBlock(&block);
    pages[block.url] = block.page;
  };

  std::istringstream lines(manifest);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    const std::string directive = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (directive == "url") {
      if (value.empty()) return fail(number, "url without an address");
      if (pages.count(value) != 0 || (in_block && block.url == value)) {
        return fail(number, "url " + value + " is listed twice");
      }
      close_block();
      block = ManifestBlock();
      block.url = value;
      in_block = true;
      continue;
    }
    if (!in_block) return fail(number, directive + " before the first url");
    if (directive == "page") {
      if (block.has_page) return fail(number, "second page for " + block.url);
      if (value.empty()) return fail(number, "page without a file name");
      if (!ReadInputFile((folder / value).string(), &block.page.text, &problem)) {
        return fail(number,
                    "cannot read the page file " + (folder / value).string() + ": " + problem);
      }
      block.has_page = true;
    } else if (directive == "location") {
      if (block.has_location) return fail(number, "second location for " + block.url);
      block.page.location = value;
      block.has_location = true;
    } else if (directive == "header") {
      if (value.empty()) return fail(number, "empty header line");
      block.headers.push_back(value);
    } else {
      return fail(number, "unknown directive \"" + directive + "\"");
    }
  }
  close_block();
  for (auto& entry : pages) g_host.pages[entry.first] = std::move(entry.second);
  return true;
}

namespace {

// A directive's value that LoadSite reads back unchanged: one line, and no
// CR at its end (which the reader drops).
bool FitsOneLine(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

bool SaveSite(const std::string& folder, const std::vector<std::pair<std::string, Page>>& pages,
              std::string* error) {
  namespace fs = std::filesystem;
  std::string manifest =
      "# A fixture site, recorded by tessaly-host: the pages of one run in the order\n"
      "# they were fetched. The format is described in the bundled site's manifest.\n";
  std::vector<std::pair<fs::path, const std::string*>> page_files;
  std::set<std::string> listed;
  for (const auto& entry : pages) {
    const std::string& url = entry.first;
    const Page& page = entry.second;
    if (url.empty() || !FitsOneLine(url) || !FitsOneLine(page.location)) {
      *error = "the address " + url + " cannot be kept on one manifest line";
      return false;
    }
    if (!listed.insert(url).second) {
      *error = "the address " + url + " is given twice";
      return false;
    }
    manifest += "\nurl " + url + "\n";
    if (!page.text.empty()) {
      const std::string file_name = "page-" + std::to_string(page_files.size() + 1) + ".html";
      page_files.emplace_back(fs::path(folder) / file_name, &page.text);
      manifest += "page " + file_name + "\n";
    }
    if (page.location != url) manifest += "location " + page.location + "\n";
    size_t start = 0;
    while (start < page.headers.size()) {
      size_t end = page.headers.find("\r\n", start);
      if (end == std::string::npos) end = page.headers.size();
      const std::string line = page.headers.substr(start, end - start);
      start = end + 2;
      if (line.empty()) continue;
      if (!FitsOneLine(line)) {
        *error = "a header of " + url + " cannot be kept on one manifest line";
        return false;
      }
      manifest += "header " + line + "\n";
    }
  }
  std::error_code status;
  fs::create_directories(folder, status);
  for (const auto& file : page_files) {
    if (!WriteWholeFile(file.first.string(), *file.second)) {
      *error = "cannot write " + file.first.string();
      return false;
    }
  }
  const std::string manifest_path = (fs::path(folder) / "manifest.txt").string();
  if (!WriteWholeFile(manifest_path, manifest)) {
    *error = "cannot write " + manifest_path;
    return false;
  }
  return true;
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
