#include "resolve/file_links.h"

#include "addons/addons.h"
#include "completion/info_store.h"
#include "core/host_calls.h"
#include "core/site.h"
#include "core/state.h"
#include "resolve/page_dump.h"
#include "resolve/page_rules.h"
#include "resolve/site_links.h"
#include "resolve/site_markers.h"
#include "settings/options.h"
#include "text/text.h"

namespace resolve {
namespace {

constexpr char kTryingFallbackLine[] =
    "! Download for this language may be not available. Trying en-US version...";
constexpr char kFallbackMissingLine[] = "! The en-US version is not available either.";
constexpr int32_t kFileAddressSize = 2047;

// The list library's callback for each file link: writes the link
// percent-encoded into `buffer`, cut to size - 1 bytes, files it for the
// current request's details link, and returns the number of bytes written
// without the NUL. A null buffer or a size below 1 gets nothing and returns 0.
int32_t PLG_CALL EncodeFileLink(const char* item_link, int32_t /*unused2*/, const char* /*unused3*/,
                                char* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return 0;
  const std::string encoded = text::UrlEncode(text::TextOf(item_link));
  const int64_t written = text::CopyToBuffer(buffer, encoded, size - 1);
  const Request* request = CurrentRequest();
  completion::FileLink(std::string(buffer, static_cast<size_t>(written)),
                       request != nullptr ? request->link : std::string());
  return static_cast<int32_t>(written);
}

// One file: its address, percent-encoded, as the result line.
Ending HandOverSingleFile(const std::string& link, const char* page) {
  std::string address;
  if (!addons::ExtractString(page, kFileAddressStart, kFileAddressEnd, kFileAddressSize,
                             &address)) {
    return {EndingKind::kNoFileAddress, 0};
  }
  const std::string direct_link = text::UrlEncode(address);
  completion::FileLink(direct_link, link);
  core::SetResult(direct_link + "|0");
  return {EndingKind::kSingleFileHandedOver, 0};
}

// Several files: the list library finds them and reports them to the host.
Ending ListFiles(const std::string& link, const char* page) {
  if (!addons::OpenListLibrary(addons::ListLibrarySource::kAddonDir)) {
    return {EndingKind::kNoListLibrary, 0};
  }
  const int32_t prompt_for_files = text::LowBits32(text::ParseNumber(
      core::GetOption(settings::kPromptForFilesKey, settings::kPromptForFilesExtractionDefault)));
  const uint32_t flags = 260u | (static_cast<uint32_t>(prompt_for_files) << 3);
  void* add_query = core::ServiceAddress("AddQuery");

  const char empty[] = "";
  ListPattern pattern{};
  pattern.ItemMarker = kFileItemMarker;
  pattern.ItemMarker2 = empty;
  pattern.LinkMarker = kFileLinkMarker;
  pattern.LinkMarker2 = empty;
  pattern.SizeMarker = kFileSizeMarker;
  pattern.SizeMarker2 = empty;
  pattern.CallerName = core::g_plugin.plugin_name.c_str();
  pattern.PageLink = link.c_str();

  const core::HostFunctions& host = core::g_plugin.host;
  addons::ProcessFolders(core::kSiteHost, page, pattern, static_cast<int32_t>(flags),
                         core::g_plugin.debug_mode ? 1 : 0, EncodeFileLink, host.log_line,
                         add_query, host.set_result, host.get_proc);
  return {EndingKind::kFileListingHandedOver, 0};
}

}  // namespace

Ending FetchConfirmationPage(const std::string& language, std::string* confirmation_link,
                             core::PageBuffer* page, int64_t* file_count) {
  *confirmation_link = WithLanguage(*confirmation_link, language);
  bool fell_back = false;
  for (;;) {
    // Into the details page's storage: a request holds one page at a time.
    const bool missing = core::FetchPageFindingText(*confirmation_link, page, kNotFoundMarker) != 0;
    if (page->size == 0) return {EndingKind::kNoConfirmationPage, 0};
    DumpFetchedPage(kConfirmationDump, core::PageCString(*page));
    if (!missing) {
      *file_count = text::CountText(core::PageText(*page), kFileEntryMarker);
      return {};
    }
    if (fell_back) {
      core::LogLine(kFallbackMissingLine);
      core::SetResult("%notfound%");
      return {EndingKind::kConfirmationPageNotFound, 0};
    }
    core::LogLine(kTryingFallbackLine);
    *confirmation_link = WithLanguage(*confirmation_link, kLanguageIfConfirmationMissing);
    fell_back = true;
  }
}

Ending HandOverFiles(const std::string& link, const char* confirmation_page, int64_t file_count) {
  switch (FileOfferFor(static_cast<size_t>(file_count))) {
    case FileOffer::kNoFile:
      return {EndingKind::kNoFiles, 0};
    case FileOffer::kOneFile:
      return HandOverSingleFile(link, confirmation_page);
    case FileOffer::kFileList:
      break;
  }
  core::LogLine("! There are multiple files available for this download (" +
                text::FormatNumber(file_count) + ")");
  return ListFiles(link, confirmation_page);
}

}  // namespace resolve
