/*
 * Predicts from the pages whether the writer must refuse them, then saves them, loads the result
 * through the reference host and compares. The header-line helpers supply that prediction, so an
 * unexpected success fails just as an unexpected refusal does. The recording goes to a subfolder
 * of the scratch folder, whose path sits in one static object that deletes it at exit. Loading
 * passes through the host's shared page map, which a completed check leaves empty.
 */
#include "tests/fuzz/site_recording.h"

#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "reference_host/site_manifest.h"
#include "tests/fuzz/fuzz_input.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// Removes the folder when the process ends.
struct RemovedAtExit {
  fs::path folder;
  ~RemovedAtExit() {
    std::error_code ignored;
    // The error_code overload matters here, because a filesystem exception leaving a destructor
    // would terminate the process.
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// Whether `headers` (lines joined by CR LF) holds an empty line.
bool HasEmptyHeaderLine(const std::string& headers) {
  if (headers.empty()) return false;
  // A CR LF at either end counts as well: "A: 1\r\n" splits into "A: 1" and an empty last line.
  return headers.compare(0, 2, "\r\n") == 0 || headers.find("\r\n\r\n") != std::string::npos ||
         (headers.size() >= 2 && headers.compare(headers.size() - 2, 2, "\r\n") == 0);
}

// Whether any header line (split at CR LF) holds a CR or LF of its own.
bool HasBrokenHeaderLine(const std::string& headers) {
  size_t start = 0;
  while (start <= headers.size()) {
    size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    if (HasLineBreak(headers.substr(start, end - start))) return true;
    // For "A\r\nB\nC" the pieces are "A" and "B\nC", and the second is broken. After the last
    // piece start is size + 2, which ends the loop.
    start = end + 2;
  }
  return false;
}

}  // namespace

const fs::path& ScratchFolder() {
  static RemovedAtExit scratch;
  if (scratch.folder.empty()) {
    std::random_device random;
    for (;;) {
      const fs::path folder =
          fs::temp_directory_path() / ("tessaly-fuzz-" + std::to_string(random()));
      std::error_code status;
      // False without an error means the name already exists, so the loop draws another number.
      if (fs::create_directory(folder, status)) {
        scratch.folder = folder;
        break;
      }
      if (status) Finding("cannot make a scratch folder: " + status.message());
    }
  }
  return scratch.folder;
}

bool SamePages(const std::map<std::string, refhost::Page>& a,
               const std::map<std::string, refhost::Page>& b) {
  if (a.size() != b.size()) return false;
  // Equal sizes keep j in range, and both maps are sorted by address.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.text != j->second.text ||
        i->second.location != j->second.location || i->second.headers != j->second.headers) {
      return false;
    }
  }
  return true;
}

void CheckRecording(const std::map<std::string, refhost::Page>& pages) {
  std::vector<std::pair<std::string, refhost::Page>> listed;
  bool unkeepable = false;
  for (const auto& page : pages) {
    if (HasEmptyHeaderLine(page.second.headers)) return;
    unkeepable = unkeepable || HasLineBreak(page.first) || HasLineBreak(page.second.location) ||
                 HasBrokenHeaderLine(page.second.headers);
    listed.emplace_back(page.first, page.second);
  }
  const fs::path folder = ScratchFolder() / "recording";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  std::string error;
  if (!refhost::SaveSite(folder.string(), listed, &error)) {
    Expect(unkeepable, "the pages read are not recorded: " + error);
    return;
  }
  Expect(!unkeepable, "pages that a manifest cannot hold are recorded");
  // `pages` must not refer to this map, or it would be emptied before the comparison.
  refhost::Host().pages.clear();
  Expect(refhost::LoadSite((folder / "manifest.txt").string(), &error),
         "the recording does not load: " + error);
  Expect(SamePages(refhost::Host().pages, pages), "the recording loads other pages");
  refhost::Host().pages.clear();
  fs::remove_all(folder, ignored);
}

}  // namespace fuzz
