#include "resolve/dispatch.h"

#include <string>

#include "addons/addons.h"
#include "completion/info_store.h"
#include "core/host_calls.h"
#include "core/site.h"
#include "platform/platform.h"
#include "resolve/file_links.h"
#include "resolve/language.h"
#include "resolve/page_dump.h"
#include "resolve/request.h"
#include "resolve/site_links.h"
#include "resolve/site_markers.h"
#include "text/text.h"

namespace resolve {

namespace {

constexpr char kDirectLinkLine[] = "! This lnk seems to be already direct";
constexpr char kUnsupportedLinkText[] = "This link is not supported by plugin!";
constexpr int32_t kInfoSize = 4095;
constexpr char kNoInfoLine[] = "! Warning! Can't get additional information for this link!";
constexpr char kLinkInfoPrefix[] = "Additional information: ";

// A link that already points at a file goes straight back; any other link
// that is not a details-page link is refused with the warning box.
Ending CheckLink(const std::string& link) {
  if (text::FindText(link, core::kDirectLinkPattern) != 0) {
    core::LogLine(kDirectLinkLine);
    return {EndingKind::kDirectLink, core::SetResult(link + "|0")};
  }
  if (!IsDetailsLink(link)) {
    return {EndingKind::kUnsupportedLink,
            platform::ShowMessageBox(kUnsupportedLinkText, core::kTitleLine,
                                     platform::kMbOk | platform::kMbIconWarning)};
  }
  return {};
}

// Deletes the dumps of an earlier request, then fetches the details page into
// *page, looking for the not-found text as it is read (*not_found), and
// dumps it in debug mode.
Ending FetchDetailsPage(const std::string& link, core::PageBuffer* page, bool* not_found) {
  DeleteDumps();
  *not_found = core::FetchPageFindingText(link, page, kNotFoundMarker) != 0;
  if (page->size == 0) return {EndingKind::kNoDetailsPage, 1};
  DumpFetchedPage(kDetailsDump, core::PageCString(*page));
  return {};
}

// The details page's Additional Information section, or "" with a warning.
std::string AdditionalInformation(const char* details_page) {
  std::string section;
  if (!addons::ExtractString(details_page, kInfoStartMarker, kInfoEndMarker, kInfoSize, &section)) {
    core::LogLine(kNoInfoLine);
  }
  return section;
}

// Reads the fetched *page: a missing page (`not_found`) answers
// "%notfound%"; otherwise orveladdon.dll is loaded, the Additional
// Information becomes LinkInfo, and the page is cleaned of its selections in
// place, in the pass that tells whether the clean page is English-only.
Ending ReadDetailsPage(const std::string& link, bool not_found, core::PageBuffer* page,
                       bool* english_only) {
  if (not_found) {
    return {EndingKind::kDetailsPageNotFound, core::SetResult("%notfound%")};
  }
  if (!addons::LoadAddonLibrary()) return {EndingKind::kNoAddonLibrary, 0};
  // The section comes from the page as fetched; only then does it become the
  // clean page, which is all the language selection sees.
  completion::SetLinkInfo(kLinkInfoPrefix + AdditionalInformation(core::PageCString(*page)) + link);
  size_t clean_size = page->size;
  *english_only =
      text::ShortenTextFindingText(page->bytes.get(), &clean_size, kSelectedAttribute, "",
                                   text::CaseMode::kIgnoreAscii, kEnglishOnlyMarker);
  core::CutPage(page, clean_size);
  return {};
}

// The confirmation link, from the details page's final location.
Ending MakeConfirmationLink(std::string* confirmation_link) {
  const std::string location = core::GetLocation();
  if (location.empty()) return {EndingKind::kNoLocation, 0};
  *confirmation_link = ConfirmationLinkFor(location);
  return {};
}

}  // namespace

int32_t GetDirectLink(std::string_view link) {
  // Without a registering PlgInit there is no way to fetch, nor anyone to answer.
  if (!core::IsRegistered()) return 0;
  Request request;
  request.link.assign(link);
  // The list library's callbacks reach the request through this scope alone.
  const CurrentRequestScope current(&request);
  // Whatever a step loads is released on every ending, after its result lines.
  const addons::LibraryReleaseScope libraries;

  core::LogLine(core::kTitleLine);
  completion::SetLinkInfo(std::string());

  Ending& ending = request.ending;
  ending = CheckLink(request.link);
  if (OnItsWay(ending)) {
    ending = FetchDetailsPage(request.link, &request.page, &request.details_not_found);
  }
  if (OnItsWay(ending)) {
    ending = ReadDetailsPage(request.link, request.details_not_found, &request.page,
                             &request.english_only);
  }
  if (OnItsWay(ending)) ending = MakeConfirmationLink(&request.confirmation_link);
  if (OnItsWay(ending)) {
    ending = SettleLanguage(request.link, core::PageCString(request.page), request.english_only,
                            &request.languages, &request.language);
  }
  if (OnItsWay(ending)) {
    ending = FetchConfirmationPage(request.language, &request.confirmation_link, &request.page,
                                   &request.file_count);
  }
  if (OnItsWay(ending)) {
    ending = HandOverFiles(request.link, core::PageCString(request.page), request.file_count);
  }
  return ending.return_value;
}

}  // namespace resolve
