// The links that --batch-file lists: a file, a pipe (-a <(command)), or
// standard input ("-"), read to its end, one link a line.
#ifndef TESSALY_TESSALY_HOST_RUN_LINK_INPUTS_H
#define TESSALY_TESSALY_HOST_RUN_LINK_INPUTS_H

#include <string>
#include <string_view>
#include <vector>

#include "tessaly_host/cli/command_line.h"

namespace hostcli {

// The links of a --batch-file text: one a line, without the blanks (spaces,
// tabs, CRs) around it; a byte order mark before the first, blank lines and
// lines starting with "#" or ";" skipped.
std::vector<std::string> LinksOf(std::string_view text);

// The links of every --batch-file, after those of the command line. False,
// with `error` set, when one cannot be read.
bool ReadBatchFiles(hostcli::Invocation* in, std::string* error);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_LINK_INPUTS_H
