#include "completion/on_success.h"

#include "completion/info_store.h"
#include "core/host_calls.h"
#include "core/site.h"
#include "settings/options.h"
#include "text/text.h"

namespace completion {

std::string InformationFilePath(const std::string& saved_file, const std::string& name_template) {
  return text::ReplaceText(text::PathPart(saved_file) + name_template, "%filename%",
                           text::FilePart(saved_file), text::CaseMode::kExact);
}

int32_t OnDownloadFinished(const std::string& done_link, const std::string& done_key,
                           const std::string& saved_file) {
  const std::string name_template =
      core::GetOption(settings::kDescFileNameKey, settings::kDescFileNameDefault);
  if (!name_template.empty()) {
    // A direct link's information is the one kept when it was handed over;
    // any other link gets that of the latest request.
    if (text::FindText(done_link, core::kDirectLinkPattern) != 0) {
      SetLinkInfo(GetInfo(done_link));
    }
    core::WriteTextFile(InformationFilePath(saved_file, name_template), LinkInfo().c_str());
  }
  RemoveInfo(done_key);
  return 0;
}

}  // namespace completion
