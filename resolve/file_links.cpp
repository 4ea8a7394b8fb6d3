#include "resolve/file_links.h"

#include "addons/addons.h"
#include "completion/info_store.h"
#include "plugin/host.h"
#include "plugin/site.h"
#include "plugin/state.h"
#include "resolve/dispatch.h"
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

// Keeps the request's Additional Information for a link handed to the host,
// so that its download finds it when done.
void RememberInformation(const std::string& direct_link, const std::string& details_link) {
  completion::SetInfo(direct_link, details_link, g_link_info);
}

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
    std::string page = plugin::FetchPage(confirmation_link);
    if (page.empty()) return page;
    DumpFetchedPage(kConfirmationDump, page);
    if (text::FindText(page, plugin::kNotFoundMarker) == 0) return page;
    if (fell_back) {
      plugin::LogLine(kFallbackMissingLine);
      plugin::SetResult("%notfound%");
      return std::string();
    }
    plugin::LogLine(kTryingFallbackLine);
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
  RememberInformation(direct_link, link);
  plugin::SetResult(direct_link + "|0");
}

// Several files: the list library finds them and reports them to the host.
void ListFiles(const std::string& link, const std::string& page) {
  if (!addons::OpenListLibrary(addons::ListLibrarySource::kAddonDir)) return;
  const int32_t prompt_for_files = text::LowBits32(text::ParseNumber(
      plugin::GetOption(settings::kPromptForFilesKey, settings::kPromptForFilesExtractionDefault)));
  const uint32_t flags = 260u | (static_cast<uint32_t>(prompt_for_files) << 3);
  void* add_query = plugin::ServiceAddress("AddQuery");

  const char empty[] = "";
  ListPattern pattern{};
  pattern.ItemMarker = "<td class=\"file-name\"";
  pattern.ItemMarker2 = empty;
  pattern.LinkMarker = "file-link\"><a href=\"%dlnk%\"";
  pattern.LinkMarker2 = empty;
  pattern.SizeMarker = "<td class=\"file-size\">%fsize%</td>";
  pattern.SizeMarker2 = empty;
  pattern.CallerName = plugin::g_plugin.plugin_name.c_str();
  pattern.PageLink = link.c_str();

  const plugin::HostFunctions& host = plugin::g_plugin.host;
  listing_details_link = link;
  addons::ProcessFolders(plugin::kSiteHost, page, pattern, static_cast<int32_t>(flags),
                         plugin::g_plugin.debug_mode ? 1 : 0, EncodeFileLink, host.log_line,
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
    plugin::LogLine("! There are multiple files available for this download (" +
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
  RememberInformation(std::string(buffer, static_cast<size_t>(written)), listing_details_link);
  return static_cast<int32_t>(written);
}

}  // namespace resolve
