// The site manifest (format: fixtures/site/manifest.txt).
#include "reference_host/site_manifest.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "reference_host/input_files.h"

namespace refhost {

namespace {

// Gathers the directives of one url until the next url or the end of the manifest. The flags, not
// the values, tell a repeated directive, since a page file or a location may be empty.
struct ManifestBlock {
  std::string url;
  Page page;
  bool has_page = false;
  bool has_location = false;
  std::vector<std::string> headers;
};

// Joins the block's header lines and puts in the default location.
void FinishBlock(ManifestBlock* block) {
  // Goes by the flag, so a location given as empty stays empty instead of becoming the url.
  if (!block->has_location) block->page.location = block->url;
  block->page.headers = JoinedHeaderLines(block->headers);
}

}  // namespace

bool LoadSite(const std::string& manifest_path, std::string* error) {
  std::string manifest;
  std::string problem;
  if (!ReadInputFile(manifest_path, &manifest, &problem)) {
    *error = manifest_path + ": cannot read the site manifest: " + problem;
    return false;
  }
  // Page files are named relative to the manifest's folder, not the working directory.
  const std::filesystem::path folder = std::filesystem::u8path(manifest_path).parent_path();
  std::map<std::string, Page> pages;
  ManifestBlock block;
  bool in_block = false;
  auto fail = [&](int line, const std::string& message) {
    *error = manifest_path + ":" + std::to_string(line) + ": " + message;
    return false;
  };
  // Does nothing before the first url. It moves the page out, so the block must be reset before it
  // is used again.
  auto close_block = [&]() {
    if (!in_block) return;
    FinishBlock(&block);
    pages[block.url] = std::move(block.page);
  };

  std::istringstream lines(manifest);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Comments and blank lines count too, so that messages give the line an editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first space splits: "header A: b c" gives "header" and "A: b c". Without a space
    // the whole line is the directive and the value is empty.
    const size_t blank = line.find(' ');
    const std::string directive = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (directive == "url") {
      if (value.empty()) return fail(number, "url without an address");
      // The open block is not in the map yet, so its url is compared separately.
      if (pages.count(value) != 0 || (in_block && block.url == value)) {
        return fail(number, "url " + value + " is listed twice");
      }
      close_block();
      block = ManifestBlock();
      block.url = value;
      in_block = true;
      continue;
    }
    if (!in_block) return fail(number, directive + " before the first url");
    if (directive == "page") {
      if (block.has_page) return fail(number, "second page for " + block.url);
      if (value.empty()) return fail(number, "page without a file name");
      if (!ReadInputFile((folder / value).string(), &block.page.text, &problem)) {
        return fail(number,
                    "cannot read the page file " + (folder / value).string() + ": " + problem);
      }
      block.has_page = true;
    } else if (directive == "location") {
      if (block.has_location) return fail(number, "second location for " + block.url);
      block.page.location = value;
      block.has_location = true;
    } else if (directive == "header") {
      if (value.empty()) return fail(number, "empty header line");
      block.headers.push_back(value);
    } else {
      return fail(number, "unknown directive \"" + directive + "\"");
    }
  }
  // No url line follows the last block to close it.
  close_block();
  // The host's pages change only after the whole manifest has parsed. A url already there is
  // replaced, and the others stay.
  for (auto& entry : pages) Host().pages[entry.first] = std::move(entry.second);
  return true;
}

namespace {

// A directive's value that LoadSite reads back unchanged: one line, and no
// CR at its end (which the reader drops).
bool FitsOneLine(const std::string& value) {
  // Refuses a CR anywhere in the value, not just at its end.
  return value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

// Builds the whole manifest in memory and checks every address and header before touching the
// disk, so input that is refused leaves no folder or file behind.
bool SaveSite(const std::string& folder, const std::vector<std::pair<std::string, Page>>& pages,
              std::string* error) {
  namespace fs = std::filesystem;
  std::string manifest =
      "# A fixture site, recorded by tessaly-host: the pages of one run in the order\n"
      "# they were fetched. The format is described in the bundled site's manifest.\n";
  std::vector<std::pair<fs::path, const std::string*>> page_files;
  std::set<std::string> listed;
  for (const auto& entry : pages) {
    const std::string& url = entry.first;
    const Page& page = entry.second;
    if (url.empty() || !FitsOneLine(url) || !FitsOneLine(page.location)) {
      *error = "the address " + url + " cannot be kept on one manifest line";
      return false;
    }
    if (!listed.insert(url).second) {
      *error = "the address " + url + " is given twice";
      return false;
    }
    manifest += "\nurl " + url + "\n";
    if (!page.text.empty()) {
      // Numbers count the pages with a text, not all pages: if the second of three is empty, the
      // third is written to page-2.html.
      const std::string file_name = "page-" + std::to_string(page_files.size() + 1) + ".html";
      // Points at the caller's text instead of copying it; `pages` outlives the list.
      page_files.emplace_back(fs::u8path(folder) / file_name, &page.text);
      manifest += "page " + file_name + "\n";
    }
    // Left out when equal to the url, which LoadSite fills in by itself. An empty location is
    // written, as "location " with nothing after the space.
    if (page.location != url) manifest += "location " + page.location + "\n";
    size_t start = 0;
    while (start < page.headers.size()) {
      size_t end = page.headers.find("\r\n", start);
      if (end == std::string::npos) end = page.headers.size();
      const std::string line = page.headers.substr(start, end - start);
      // Steps over the CRLF. For "A: 1\r\nB: 2", 10 characters long, start goes 0, 6, 12, and 12
      // ends the loop even though no CRLF closes the last line.
      start = end + 2;
      // LoadSite rejects a header line without a value.
      if (line.empty()) continue;
      // CRLF pairs are already split off, so this catches a lone CR or LF.
      if (!FitsOneLine(line)) {
        *error = "a header of " + url + " cannot be kept on one manifest line";
        return false;
      }
      manifest += "header " + line + "\n";
    }
  }
  // The folder itself is made, the folders above it never: a name mistyped
  // there is the user's to see, not a tree of folders to find later.
  fs::path made = fs::u8path(folder);
  // Without this, the parent of "DIR/" would be DIR itself, and the check below would report the
  // folder to be made as missing.
  if (!made.has_filename()) made = made.parent_path();  // "DIR/"
  std::error_code status;
  if (!fs::is_directory(made, status)) {
    const fs::path above = made.parent_path();
    // A bare name such as "site" has an empty parent, meaning the working directory, and needs no
    // check.
    if (!above.empty() && !fs::exists(above, status)) {
      *error = "its folder " + above.string() + " does not exist";
      return false;
    }
    // This call sets `status` afresh, so a not-found left by the checks above does not count as a
    // failure.
    fs::create_directory(made, status);
    if (status) {
      *error = "cannot make it: " + status.message();
      return false;
    }
  }
  // The pages go first and the manifest last, so a page that cannot be written leaves no new
  // manifest naming it.
  for (const auto& file : page_files) {
    std::string reason;
    if (!WriteWholeFile(file.first.string(), *file.second, &reason)) {
      *error = "cannot write " + file.first.string() + ": " + reason;
      return false;
    }
  }
  const std::string manifest_path = (fs::u8path(folder) / "manifest.txt").string();
  std::string reason;
  if (!WriteWholeFile(manifest_path, manifest, &reason)) {
    *error = "cannot write " + manifest_path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace refhost
