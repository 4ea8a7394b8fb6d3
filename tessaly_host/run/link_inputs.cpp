#include "tessaly_host/run/link_inputs.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "reference_host/reference_host.h"

namespace hostcli {

namespace {

namespace fs = std::filesystem;

// The links of a --batch-file text: one a line, without the blanks around
// it; blank lines and lines starting with "#" skipped.
std::vector<std::string> LinksOf(const std::string& text) {
  std::vector<std::string> links;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    links.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
  }
  return links;
}

// All that `input` gives, up to refhost::kMaxInputBytes. False, with
// `error` set, beyond that.
bool ReadWhole(std::streambuf* input, std::string* text, std::string* error) {
  text->clear();
  char block[65536];
  for (;;) {
    const std::streamsize got = input->sgetn(block, sizeof(block));
    if (got <= 0) break;
    if (text->size() + static_cast<size_t>(got) > refhost::kMaxInputBytes) {
      *error = refhost::LargerThan();
      return false;
    }
    text->append(block, static_cast<size_t>(got));
  }
  return true;
}

// A list of links: a file, or a pipe (-a <(command)) read to its end; "-"
// for standard input. False, with `error` set, when it cannot be read.
bool ReadLinkList(const std::string& path, std::string* text, std::string* error) {
  if (path == "-") return ReadWhole(std::cin.rdbuf(), text, error);
  std::error_code status;
  const fs::file_status kind = fs::status(fs::u8path(path), status);
  if (!fs::exists(kind) || fs::is_regular_file(kind) || fs::is_directory(kind)) {
    return refhost::ReadInputFile(path, text, error);
  }
  std::filebuf pipe;
  errno = 0;
  if (pipe.open(path, std::ios::in | std::ios::binary) == nullptr) {
    *error = std::string("cannot be opened: ") + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return ReadWhole(&pipe, text, error);
}

}  // namespace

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
