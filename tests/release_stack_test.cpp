// The stdcall contract at every crossing of the boundary, on the real DLL:
// whoever is called removes exactly its own arguments from the stack. Every
// export, every callback the plug-in hands out, every host function and
// service it calls and every add-on library call goes through a thunk that
// compares ESP before the arguments are pushed with ESP after the return,
// during a whole request.
//
// Win32 (i686) only: the thunk is x86 code.
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/host_platform.h"
#include "reference_host/reference_host.h"
#include "tests/host_fixture.h"
#include "tests/site_pages.h"

static_assert(sizeof(void*) == 4, "the stack thunk is 32-bit x86 code");

// Calls `function` with `count` 32-bit arguments, pushed right to left as
// every caller of either convention does, and stores in *esp_shift ESP after
// the return minus ESP before the first push: 0 when the callee removed
// exactly its arguments (stdcall), -4 * count when it removed none (cdecl).
// ESP is then put back from the saved value, so that an unbalanced callee is
// reported rather than fatal. Returns EAX.
extern "C" int32_t CallMeasured(const void* function, const uint32_t* args, uint32_t count,
                                int32_t* esp_shift) __asm__("tessaly_call_measured");

// EBX, ESI, EDI and EBP survive the call under both conventions; EDI holds
// the reference ESP. The stack is aligned to 16 bytes at the call, as the
// compiler keeps it for its own calls.
__asm__(
    ".text\n"
    ".globl tessaly_call_measured\n"
    "tessaly_call_measured:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 12(%ebp), %esi\n"  // args
    "  movl 16(%ebp), %ecx\n"  // count
    "  andl $-16, %esp\n"
    "  movl %ecx, %eax\n"  // leave room so that ESP is aligned after the pushes
    "  negl %eax\n"
    "  shll $2, %eax\n"
    "  andl $15, %eax\n"
    "  subl %eax, %esp\n"
    "  movl %esp, %edi\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl -4(%esi,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %edi, %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

namespace hosttest {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

struct Crossing {
  std::string what;
  int32_t esp_shift;
};

std::vector<Crossing> g_crossings;

template <typename T>
uint32_t Word(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  } else {
    return static_cast<uint32_t>(value);
  }
}

// Calls `function` through the thunk and records the crossing.
template <typename Function, typename... Args>
uint32_t Call(const char* what, Function function, Args... args) {
  const uint32_t words[] = {Word(args)..., 0};
  int32_t shift = 0;
  const int32_t result =
      CallMeasured(reinterpret_cast<const void*>(function), words, sizeof...(args), &shift);
  g_crossings.push_back({what, shift});
  return static_cast<uint32_t>(result);
}

void* AsAddress(uint32_t word) { return reinterpret_cast<void*>(static_cast<uintptr_t>(word)); }

// ---- The callbacks the plug-in hands out, called back through the thunk ----

ReplyCallback g_reply = nullptr;  // the plug-in's callback of the service call under way
std::set<const void*> g_item_callbacks;
ItemCallback g_item_callback = nullptr;

int32_t PLG_CALL MeasuredReply(const char* text) { return Call("ReceiveReply", g_reply, text); }

// What the reference host calls instead of the plug-in's reply callback.
ReplyCallback Intercept(ReplyCallback reply) {
  g_reply = reply;
  return reply != nullptr ? &MeasuredReply : nullptr;
}

int32_t PLG_CALL MeasuredItem(const char* item, int32_t unused2, const char* unused3, char* buffer,
                              int32_t size) {
  return Call("item callback", g_item_callback, item, unused2, unused3, buffer, size);
}

// ---- The host functions and services, each calling the reference host's
// through the thunk ----

int32_t PLG_CALL CheckedFetchPage(const char* url, ReplyCallback reply) {
  return Call("FetchPage", &refhost::FetchPage, url, Intercept(reply));
}
int32_t PLG_CALL CheckedLogLine(const char* text) {
  return Call("LogLine", &refhost::LogLine, text);
}
int32_t PLG_CALL CheckedWriteTextFile(const char* path, const char* content) {
  return Call("WriteTextFile", &refhost::WriteTextFile, path, content);
}
int32_t PLG_CALL CheckedSetResult(const char* line) {
  return Call("SetResult", &refhost::SetResult, line);
}
int32_t PLG_CALL CheckedMessageBox(void* owner, const char* text, const char* caption,
                                   uint32_t type) {
  return Call("MessageBoxA", &refhost::RecordMessageBox, owner, text, caption, type);
}

// The reference host's services by name, as its GetProc handed them out.
std::map<std::string, void*> g_real_services;

void* Real(const char* name) { return g_real_services[name]; }

int32_t PLG_CALL CheckedGetVersion() { return Call("GetVersion", Real("GetVersion")); }
int32_t PLG_CALL CheckedGetExeName(ReplyCallback reply) {
  return Call("GetExeName", Real("GetExeName"), Intercept(reply));
}
int32_t PLG_CALL CheckedGetPlgName(ReplyCallback reply) {
  return Call("GetPlgName", Real("GetPlgName"), Intercept(reply));
}
int32_t PLG_CALL CheckedGetHeaders(ReplyCallback reply) {
  return Call("GetHeaders", Real("GetHeaders"), Intercept(reply));
}
int32_t PLG_CALL CheckedGetLocation(ReplyCallback reply) {
  return Call("GetLocation", Real("GetLocation"), Intercept(reply));
}
int32_t PLG_CALL CheckedGetOption(const char* section, const char* key, const char* default_value,
                                  ReplyCallback reply) {
  return Call("GetOption", Real("GetOption"), section, key, default_value, Intercept(reply));
}
int32_t PLG_CALL CheckedSetOption(const char* section, const char* key, const char* value) {
  return Call("SetOption", Real("SetOption"), section, key, value);
}
int32_t PLG_CALL CheckedSimpleOptions(const char* form, ReplyCallback reply) {
  return Call("SimpleOptions", Real("SimpleOptions"), form, Intercept(reply));
}

void* PLG_CALL CheckedGetProc(const char* name) {
  void* real = AsAddress(Call("GetProc", &refhost::GetProc, name));
  if (real == nullptr) return nullptr;
  g_real_services[name] = real;
  const struct {
    const char* name;
    void* checked;
  } services[] = {
      {"GetVersion", reinterpret_cast<void*>(&CheckedGetVersion)},
      {"GetExeName", reinterpret_cast<void*>(&CheckedGetExeName)},
      {"GetPlgName", reinterpret_cast<void*>(&CheckedGetPlgName)},
      {"GetHeaders", reinterpret_cast<void*>(&CheckedGetHeaders)},
      {"GetLocation", reinterpret_cast<void*>(&CheckedGetLocation)},
      {"GetOption", reinterpret_cast<void*>(&CheckedGetOption)},
      {"SetOption", reinterpret_cast<void*>(&CheckedSetOption)},
      {"SimpleOptions", reinterpret_cast<void*>(&CheckedSimpleOptions)},
  };
  for (const auto& service : services) {
    if (std::strcmp(name, service.name) == 0) return service.checked;
  }
  return real;  // "AddQuery": handed on to the list library, never called by the plug-in
}

// ---- The add-on libraries' exports, found through the plug-in's own
// GetProcAddress, which the test routes here ----

void* g_real_init = nullptr;
void* g_real_extract = nullptr;
void* g_real_process = nullptr;

int32_t PLG_CALL CheckedInit(LogLineFn log_line, WriteTextFileFn write_text_file,
                             GetProcFn get_proc, int32_t debug, const char* addon_dir,
                             int32_t thread_id) {
  return Call("Init", g_real_init, log_line, write_text_file, get_proc, debug, addon_dir,
              thread_id);
}
int32_t PLG_CALL CheckedExtractString(const char* page, const char* start, const char* end,
                                      int32_t one, char* buffer, int32_t size) {
  return Call("ExtractString", g_real_extract, page, start, end, one, buffer, size);
}
int32_t PLG_CALL CheckedProcessFolders(const char* site, const char* page, int32_t arg3,
                                       int32_t arg4, const ListPattern* pattern, int32_t flags,
                                       int32_t debug, ItemCallback callback, LogLineFn log_line,
                                       void* add_query, SetResultFn set_result,
                                       GetProcFn get_proc) {
  g_item_callback = callback;
  if (callback != nullptr) g_item_callbacks.insert(reinterpret_cast<const void*>(callback));
  return Call("ProcessFolders", g_real_process, site, page, arg3, arg4, pattern, flags, debug,
              callback != nullptr ? &MeasuredItem : nullptr, log_line, add_query, set_result,
              get_proc);
}

void* PLG_CALL RoutedGetProcAddress(void* module, const char* name) {
  void* real = platform::LookUpSymbol(module, name);
  // An ordinal rather than a name, or nothing found: nothing to route.
  if (real == nullptr || reinterpret_cast<uintptr_t>(name) <= 0xFFFF) return real;
  const struct {
    const char* name;
    void** real;
    void* checked;
  } exports[] = {
      {"Init", &g_real_init, reinterpret_cast<void*>(&CheckedInit)},
      {"ExtractString", &g_real_extract, reinterpret_cast<void*>(&CheckedExtractString)},
      {"ProcessFolders", &g_real_process, reinterpret_cast<void*>(&CheckedProcessFolders)},
  };
  for (const auto& entry : exports) {
    if (std::strcmp(name, entry.name) != 0) continue;
    *entry.real = real;
    return entry.checked;
  }
  return real;
}

// ---- The tests ----

int32_t __cdecl CdeclTwo(int32_t a, int32_t b) { return a + b; }
int32_t PLG_CALL StdcallTwo(int32_t a, int32_t b) { return a - b; }

// The thunk itself sees who removed the arguments, and by how much.
TEST(StackThunkTest, MeasuresWhatTheCalleeRemoved) {
  struct {
    const char* name;
    const void* function;
    std::vector<uint32_t> args;
    int32_t result;
    int32_t shift;
  } cases[] = {
      {"stdcall, as declared", reinterpret_cast<const void*>(&StdcallTwo), {7, 3}, 4, 0},
      {"cdecl leaves its arguments", reinterpret_cast<const void*>(&CdeclTwo), {7, 3}, 10, -8},
      {"stdcall given one too many", reinterpret_cast<const void*>(&StdcallTwo), {7, 3, 1}, 4, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t shift = 99;
    EXPECT_EQ(CallMeasured(c.function, c.args.data(), uint32_t(c.args.size()), &shift), c.result);
    EXPECT_EQ(shift, c.shift);
  }
}

constexpr char kLanguagesLink[] = "https://www.tessaly.com/de-de/download/details.aspx?id=7";
constexpr char kLanguagesConfirmation[] =
    "https://www.tessaly.com/de-de/download/confirmation.aspx?id=7";
constexpr char kSeveralFilesLink[] = "https://www.tessaly.com/en-us/download/details.aspx?id=8";
constexpr char kSeveralFilesConfirmation[] =
    "https://www.tessaly.com/en-us/download/confirmation.aspx?id=8";
constexpr char kSingleFile[] = "https://download.tessaly.com/download/one.exe";

class ReleaseStackTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    if (HasFatalFailure()) return;
    g_crossings.clear();
    g_item_callbacks.clear();
    void* library = plugin().library;
    ASSERT_TRUE(platform::PatchModuleImport(library, "kernel32.dll", "GetProcAddress",
                                            reinterpret_cast<void*>(&RoutedGetProcAddress)));
    ASSERT_TRUE(platform::PatchModuleImport(library, "user32.dll", "MessageBoxA",
                                            reinterpret_cast<void*>(&CheckedMessageBox)));
  }
};

// A whole session: PlgInit in debug mode; a link whose page lists languages,
// with the language dialog, ending in a single file; a link with several
// files for the list library; the settings form; a finished download; the
// About box; PlgDestroy.
TEST_F(ReleaseStackTest, EveryCrossingKeepsTheStackBalanced) {
  host().options[{"tessaly_com", "PromptForLanguage"}] = "1";
  host().form_replies = {"lngname=1\n",
                         "prompt=1\nlngname=34\ncustomlngname=\npromptlng=1\ndescname=%filename%"
                         ".txt\n"};
  ServePage(kLanguagesLink, FixturePage("details_languages.html"), "", "Set-Cookie: s=1");
  ServePage(kLanguagesConfirmation, SingleFilePage(kSingleFile));
  ServePage(kSeveralFilesLink, FixturePage("details_en_only.html"));
  ServePage(kSeveralFilesConfirmation,
            MultiFilePage({"https://download.tessaly.com/download/a.msi",
                           "https://download.tessaly.com/download/b.msi"}));
  const refhost::PluginModule& p = plugin();
  const std::string saved_file = work_dir_ + "one.exe";

  EXPECT_EQ(Call("PlgInit", p.init, &CheckedFetchPage, static_cast<void*>(nullptr), &CheckedLogLine,
                 &CheckedGetProc, &CheckedWriteTextFile, &CheckedSetResult, int32_t{1},
                 work_dir_.c_str()),
            0u);
  Call("PlgGetDirectLink", p.get_direct_link, kLanguagesLink);
  Call("PlgGetDirectLink", p.get_direct_link, kSeveralFilesLink);
  EXPECT_EQ(Call("PlgGetOptions", p.get_options), 0u);
  EXPECT_EQ(Call("PlgOnSuccess", p.on_success, kSingleFile, "key", saved_file.c_str()), 0u);
  EXPECT_EQ(Call("PlgGetAbout", p.get_about), 0u);
  EXPECT_EQ(Call("PlgDestroy", p.destroy), 0u);

  std::vector<std::string> unbalanced;
  std::set<std::string> crossed;
  for (const Crossing& c : g_crossings) {
    crossed.insert(c.what);
    if (c.esp_shift != 0) {
      unbalanced.push_back(c.what + ": ESP moved by " + std::to_string(c.esp_shift));
    }
  }
  EXPECT_THAT(unbalanced, IsEmpty());

  // The session went through every kind of crossing, and both listings
  // handed their own item callback.
  std::vector<std::string> missing;
  for (const char* what :
       {"PlgInit",      "PlgDestroy",    "PlgGetAbout",   "PlgGetDirectLink", "PlgGetOptions",
        "PlgOnSuccess", "ReceiveReply",  "item callback", "FetchPage",        "LogLine",
        "GetProc",      "WriteTextFile", "SetResult",     "MessageBoxA",      "GetVersion",
        "GetExeName",   "GetPlgName",    "GetHeaders",    "GetLocation",      "GetOption",
        "SetOption",    "SimpleOptions", "Init",          "ExtractString",    "ProcessFolders"}) {
    if (crossed.count(what) == 0) missing.push_back(what);
  }
  EXPECT_THAT(missing, IsEmpty());
  EXPECT_EQ(g_item_callbacks.size(), 2u);

  // And it did its work: both links resolved, the title line carries the
  // project's version.
  EXPECT_THAT(host().results, Contains(std::string(kSingleFile) + "|0"));
  EXPECT_THAT(host().results, Contains("https://download.tessaly.com/download/b.msi|0"));
  EXPECT_THAT(host().log, Contains("Plugin tessaly v " TESSALY_VERSION));
}

}  // namespace
}  // namespace hosttest
