/*
 * Turns the batch files into links at the end of the run's argument list. ReadBatchFiles takes the
 * files in the order given, has ReadLinkList fetch the whole text of each, and lets LinksOf cut
 * that text into links. The first file that cannot be read ends the work, with the links of the
 * files before it already added.
 */
#include "tessaly_host/run/link_inputs.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "reference_host/reference_host.h"
#include "tessaly_host/kit/strings.h"

namespace hostcli {

namespace {

namespace fs = std::filesystem;

// A list of links: a file, or a pipe (-a <(command)) read to its end; "-"
// for standard input. False, with `error` set, when it cannot be read.
bool ReadLinkList(const std::string& path, std::string* text, std::string* error) {
  if (path == "-") return refhost::ReadBounded(stdin, text, error);
  std::error_code status;
  const fs::file_status kind = fs::status(fs::u8path(path), status);
  // A path that is missing or whose status cannot be told goes to ReadInputFile too; only what
  // exists and is neither file nor folder, such as a FIFO, is opened as a stream below.
  if (!fs::exists(kind) || fs::is_regular_file(kind) || fs::is_directory(kind)) {
    return refhost::ReadInputFile(path, text, error);
  }
  // Cleared so that an older error is not reported as this one; if fopen sets none, EIO stands in.
  errno = 0;
  std::FILE* pipe = std::fopen(path.c_str(), "rb");
  if (pipe == nullptr) {
    *error = std::string("cannot be opened: ") + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  const bool read = refhost::ReadBounded(pipe, text, error);
  std::fclose(pipe);
  return read;
}

}  // namespace

std::vector<std::string> LinksOf(std::string_view text) {
  std::vector<std::string> links;
  std::istringstream lines{std::string(WithoutByteOrderMark(text))};
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;
    // The search from the end cannot fail, since `first` found a character: "  abc \r" has first 2
    // and last 4, so 3 characters are kept.
    links.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
  }
  return links;
}

bool ReadBatchFiles(hostcli::Invocation* in, std::string* error) {
  for (const std::string& file : in->batch_files) {
    std::string text, problem;
    if (!ReadLinkList(file, &text, &problem)) {
      *error =
          "cannot read the links of " + (file == "-" ? "standard input" : file) + ": " + problem;
      return false;
    }
    const std::vector<std::string> links = LinksOf(text);
    in->arguments.insert(in->arguments.end(), links.begin(), links.end());
  }
  return true;
}

}  // namespace hostcli
