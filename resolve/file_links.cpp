#include "resolve/file_links.h"

#include "addons/addons.h"
#include "completion/info_store.h"
#include "core/host_calls.h"
#include "core/site.h"
#include "core/state.h"
#include "resolve/language.h"
#include "resolve/page_dump.h"
#include "settings/options.h"
#include "text/text.h"

namespace resolve {
namespace {

constexpr char kFallbackLanguage[] = "en-US";
constexpr char kTryingFallbackLine[] =
    "! Download for this language may be not available. Trying en-US version...";
constexpr char kFallbackMissingLine[] = "! The en-US version is not available either.";
constexpr char kFileMarker[] = "file-name-view1";
constexpr char kFileAddressStart[] = ":{url:\"";
constexpr char kFileAddressEnd[] = "\"";
constexpr int32_t kFileAddressSize = 2047;

// The details link of the listing under way, for the callback, which carries
// no context of its own.
std::string listing_details_link;

// Writes `language` into the link's language segment: every occurrence of
// "/" + segment + "/" in the link, in exact case.
std::string WithLanguage(const std::string& link, const std::string& language) {
  return text::ReplaceText(link, "/" + LanguageSegment(link) + "/", "/" + language + "/",
                           text::CaseMode::kExact);
}

// The confirmation page, in `language` or else in the fallback language; ""
// when the host delivered none or neither version exists.
std::string FetchConfirmationPage(std::string confirmation_link, const std::string& language) {
  confirmation_link = WithLanguage(confirmation_link, language);
  bool fell_back = false;
  for (;;) {
    std::string page = core::FetchPage(confirmation_link);
    if (page.empty()) return page;
    DumpFetchedPage(kConfirmationDump, page);
    if (text::FindText(page, core::kNotFoundMarker) == 0) return page;
    if (fell_back) {
      core::LogLine(kFallbackMissingLine);
      core::SetResult("%notfound%");
      return std::string();
    }
    core::LogLine(kTryingFallbackLine);
    confirmation_link = WithLanguage(confirmation_link, kFallbackLanguage);
    fell_back = true;
  }
}

// One file: its address, percent-encoded, as the result line.
void HandOverSingleFile(const std::string& link, const std::string& page) {
  std::string address;
  if (!addons::ExtractString(page, kFileAddressStart, kFileAddressEnd, kFileAddressSize,
                             &address)) {
    return;
  }
  const std::string direct_link = text::UrlEncode(address);
  completion::FileLink(direct_link, link);
  core::SetResult(direct_link + "|0");
}

// Several files: the list library finds them and reports them to the host.
void ListFiles(const std::string& link, const std::string& page) {
  if (!addons::OpenListLibrary(addons::ListLibrarySource::kAddonDir)) return;
  const int32_t prompt_for_files = text::LowBits32(text::ParseNumber(
      core::GetOption(settings::kPromptForFilesKey, settings::kPromptForFilesExtractionDefault)));
  const uint32_t flags = 260u | (static_cast<uint32_t>(prompt_for_files) << 3);
  void* add_query = core::ServiceAddress("AddQuery");

  const char empty[] = "";
  ListPattern pattern{};
  pattern.ItemMarker = "<td class=\"file-name\"";
  pattern.ItemMarker2 = empty;
  pattern.LinkMarker = "file-link\"><a href=\"%dlnk%\"";
  pattern.LinkMarker2 = empty;
  pattern.SizeMarker = "<td class=\"file-size\">%fsize%</td>";
  pattern.SizeMarker2 = empty;
  pattern.CallerName = core::g_plugin.plugin_name.c_str();
  pattern.PageLink = link.c_str();

  const core::HostFunctions& host = core::g_plugin.host;
  listing_details_link = link;
  addons::ProcessFolders(core::kSiteHost, page, pattern, static_cast<int32_t>(flags),
                         core::g_plugin.debug_mode ? 1 : 0, EncodeFileLink, host.log_line,
                         add_query, host.set_result, host.get_proc);
  listing_details_link.clear();
}

}  // namespace

void ExtractFileLinks(const std::string& link, const std::string& confirmation_link,
                      const std::string& language) {
  const std::string page = FetchConfirmationPage(confirmation_link, language);
  const int64_t file_count = text::CountText(page, kFileMarker);
  if (file_count == 1) {
    HandOverSingleFile(link, page);
  } else if (file_count >= 2) {
    core::LogLine("! There are multiple files available for this download (" +
                  text::FormatNumber(file_count) + ")");
    ListFiles(link, page);
  }
  addons::ReleaseLibraries();
}

int32_t PLG_CALL EncodeFileLink(const char* item_link, int32_t /*unused2*/, const char* /*unused3*/,
                                char* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return 0;
  const std::string encoded = text::UrlEncode(text::TextOf(item_link));
  const int64_t written = text::CopyToBuffer(buffer, encoded, size - 1);
  completion::FileLink(std::string(buffer, static_cast<size_t>(written)), listing_details_link);
  return static_cast<int32_t>(written);
}

}  // namespace resolve
