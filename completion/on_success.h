// After a finished download: the Additional Information as a file beside the
// downloaded file, named after the DescFileName template.
#ifndef TESSALY_COMPLETION_ON_SUCCESS_H
#define TESSALY_COMPLETION_ON_SUCCESS_H

#include <cstdint>
#include <string>

namespace completion {

// Writes the information file when a template is set, and forgets the
// store's entry keyed `done_key` in every case. Always 0.
int32_t OnDownloadFinished(const std::string& done_link, const std::string& done_key,
                           const std::string& saved_file);

// The path of the information file: the template behind the saved file's
// folder, with every "%filename%" replaced by the saved file's name.
std::string InformationFilePath(const std::string& saved_file, const std::string& name_template);

}  // namespace completion

#endif  // TESSALY_COMPLETION_ON_SUCCESS_H
