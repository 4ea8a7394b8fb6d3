// The two streams of tessaly-host: standard output carries the results alone
// (result lines, JSON objects, help), standard error everything else.
#ifndef TESSALY_TESSALY_HOST_STREAMS_H
#define TESSALY_TESSALY_HOST_STREAMS_H

#include <string>

namespace hostcli {

// Writes `text` to standard output, flushed, so that what follows on
// standard error comes after it on a terminal.
void WriteToStandardOutput(const std::string& text);

// Writes `text` to standard error, flushed, standard output flushed first.
void WriteToStandardError(const std::string& text);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_STREAMS_H
