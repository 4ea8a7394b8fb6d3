// Fuzzes the fixture site's manifest: the input is the manifest's text,
// then, after each NUL, the text of a page file, named 1, 2, ... beside it.
// Both are written to a folder of the process's own for each run, as the
// reader takes a path.
//
// A manifest that loads gives pages that, recorded again (SaveSite) and
// loaded, come back the same (site_recording.h). A manifest that is refused
// is refused at the line named, after the manifest's path: the lines before
// it load, and the manifest up to and with that line is refused the same.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "reference_host/input_files.h"
#include "reference_host/site_manifest.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/site_recording.h"

namespace {

namespace fs = std::filesystem;
using fuzz::Expect;

// Loads `manifest` from `path` into fresh pages; false with `error` set.
bool Load(const fs::path& path, const std::string& manifest,
          std::map<std::string, refhost::Page>* pages, std::string* error) {
  Expect(refhost::WriteWholeFile(path.string(), manifest), "cannot write the manifest");
  refhost::Host().pages.clear();
  const bool loaded = refhost::LoadSite(path.string(), error);
  *pages = refhost::Host().pages;
  refhost::Host().pages.clear();
  return loaded;
}

void CheckRefusal(const fs::path& path, const std::string& manifest, const std::string& error) {
  const size_t number = fuzz::LineNumberIn(error, path.string() + ":");
  const size_t start = fuzz::LineStart(manifest, number);
  Expect(start != std::string::npos, "a refusal names no line of the manifest: " + error);
  const size_t end = manifest.find('\n', start);
  std::map<std::string, refhost::Page> pages;
  std::string again;
  Expect(Load(path, manifest.substr(0, start), &pages, &again),
         "the lines before the line named are refused too: " + again);
  Expect(!Load(path, manifest.substr(0, end == std::string::npos ? end : end + 1), &pages, &again),
         "the manifest up to the line named loads");
  Expect(again == error, "the manifest up to the line named is refused otherwise: " + again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  const std::vector<std::string> pieces = input.Pieces(1);
  const fs::path folder = fuzz::ScratchFolder() / "site";
  std::error_code status;
  fs::remove_all(folder, status);
  fs::create_directories(folder, status);
  Expect(!status, "cannot make the site's folder: " + status.message());
  for (size_t i = 1; i < pieces.size(); ++i) {
    Expect(refhost::WriteWholeFile((folder / std::to_string(i)).string(), pieces[i]),
           "cannot write a page file");
  }
  const fs::path path = folder / "manifest.txt";
  std::map<std::string, refhost::Page> pages;
  std::string error;
  if (!Load(path, pieces[0], &pages, &error)) {
    CheckRefusal(path, pieces[0], error);
    return 0;
  }
  fuzz::CheckRecording(pages);
  return 0;
}
