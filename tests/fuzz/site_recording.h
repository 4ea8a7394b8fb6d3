// For the targets that read a site: a folder of the process's own for the
// files they write, and the check that a recording of the pages read gives
// them back.
#ifndef TESSALY_TESTS_FUZZ_SITE_RECORDING_H
#define TESSALY_TESTS_FUZZ_SITE_RECORDING_H

#include <filesystem>
#include <map>
#include <string>

#include "reference_host/host_services.h"

namespace fuzz {

// A folder under the system's temporary folder that this process alone
// uses, made at the first call and removed when the process ends. Each of
// the fuzzer's processes has its own.
const std::filesystem::path& ScratchFolder();

// `pages` recorded as a fixture site (refhost::SaveSite) and loaded again
// (refhost::LoadSite) must come back the same, page by page. The writer may
// refuse only what a manifest line cannot hold: a CR or LF inside an
// address or a header line. A header line that is empty is left out of a
// recording by design (the manifest has no empty header line), so pages
// with one are not compared.
void CheckRecording(const std::map<std::string, refhost::Page>& pages);

// Whether two sets of pages are the same, field by field.
bool SamePages(const std::map<std::string, refhost::Page>& a,
               const std::map<std::string, refhost::Page>& b);

}  // namespace fuzz

#endif  // TESSALY_TESTS_FUZZ_SITE_RECORDING_H
