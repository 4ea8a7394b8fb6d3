#include "resolve/dispatch.h"

#include "addons/addons.h"
#include "completion/info_store.h"
#include "core/host_calls.h"
#include "core/site.h"
#include "platform/platform.h"
#include "resolve/file_links.h"
#include "resolve/language.h"
#include "resolve/page_dump.h"
#include "settings/options.h"
#include "text/text.h"

namespace resolve {

namespace {

constexpr char kDirectLinkLine[] = "! This lnk seems to be already direct";
constexpr char kDetailsPattern[] = "/download/details.aspx?id=";
constexpr char kFamilyDetailsPattern[] = "/downloads/details.aspx?familyid=";
constexpr char kUnsupportedLinkText[] = "This link is not supported by plugin!";
constexpr char kInfoStartMarker[] =
    "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">";
constexpr char kInfoEndMarker[] = "</ul>";
constexpr int32_t kInfoSize = 4095;
constexpr char kNoInfoLine[] = "! Warning! Can't get additional information for this link!";
constexpr char kLinkInfoPrefix[] = "Additional information: ";

bool IsDetailsLink(const std::string& link) {
  const std::string lower = text::LowerText(link);
  return text::FindText(lower, kDetailsPattern) != 0 ||
         text::FindText(lower, kFamilyDetailsPattern) != 0;
}

// The confirmation page's link from the details page's final location: on
// the www host, with the details page's path turned into the confirmation's.
std::string ConfirmationLinkFor(const std::string& location) {
  const std::string site = std::string("//") + core::kSiteHost + "/";
  const std::string www_site = std::string("//") + core::kSiteWwwHost + "/";
  const std::string on_www = text::ReplaceText(location, site, www_site, text::CaseMode::kExact);
  return text::ReplaceText(on_www, "/details.aspx?", "/confirmation.aspx?", text::CaseMode::kExact);
}

// The details page's Additional Information section, or "" with a warning.
std::string AdditionalInformation(const std::string& details_page) {
  std::string section;
  if (!addons::ExtractString(details_page, kInfoStartMarker, kInfoEndMarker, kInfoSize, &section)) {
    core::LogLine(kNoInfoLine);
  }
  return section;
}

// From the details page to the language: the page is fetched, checked,
// cut for its Additional Information and cleaned of its selections in place,
// and released before the confirmation page comes. Returns the request's
// return value when it ends here; otherwise *language is set, together with
// *confirmation_link, and the add-on library is loaded.
int32_t SettleLanguage(const std::string& link, std::string* confirmation_link,
                       std::string* language) {
  std::string page = core::FetchPage(link);
  if (page.empty()) return 1;
  DumpFetchedPage(kDetailsDump, page);
  if (text::FindText(page, core::kNotFoundMarker) != 0) return core::SetResult("%notfound%");

  if (!addons::LoadAddonLibrary()) return 0;
  // The section comes from the page as fetched; only then does it become the
  // clean page, which is all the language selection sees.
  completion::SetLinkInfo(kLinkInfoPrefix + AdditionalInformation(page) + link);
  text::ReplaceTextInPlace(&page, " selected=\"selected\"", "", text::CaseMode::kIgnoreAscii);

  const std::string location = core::GetLocation();
  if (location.empty()) {
    addons::ReleaseLibraries();
    return 0;
  }
  *confirmation_link = ConfirmationLinkFor(location);
  const int32_t prompt = text::LowBits32(text::ParseNumber(
      core::GetOption(settings::kPromptForLanguageKey, settings::kPromptForLanguageDefault)));
  *language = SelectLanguage(link, page, prompt);
  if (language->empty()) addons::ReleaseLibraries();
  return 0;
}

}  // namespace

int32_t GetDirectLink(std::string_view link_argument) {
  // Without a registering PlgInit there is no way to fetch, nor anyone to answer.
  if (!core::IsRegistered()) return 0;
  const std::string link(link_argument);
  core::LogLine(core::kTitleLine);
  completion::SetLinkInfo(std::string());

  if (text::FindText(link, core::kDirectLinkPattern) != 0) {
    core::LogLine(kDirectLinkLine);
    return core::SetResult(link + "|0");
  }
  if (!IsDetailsLink(link)) {
    return platform::ShowMessageBox(kUnsupportedLinkText, core::kTitleLine,
                                    platform::kMbOk | platform::kMbIconWarning);
  }

  DeleteDumps();
  std::string confirmation_link;
  std::string language;
  const int32_t ending = SettleLanguage(link, &confirmation_link, &language);
  if (language.empty()) return ending;
  ExtractFileLinks(link, confirmation_link, language);
  return 0;
}

}  // namespace resolve
