// The two streams of tessaly-host: standard output carries the results alone
// (result lines, JSON objects, help), standard error everything else.
#ifndef TESSALY_TESSALY_HOST_UI_STREAMS_H
#define TESSALY_TESSALY_HOST_UI_STREAMS_H

#include <string>

namespace hostcli {

// Lets a write to a pipe whose reader has gone fail with its error instead
// of ending the process, so that the run can end in order. Called once,
// first thing.
void SetUpStreams();

// Writes `text` to standard output, flushed, so that what follows on
// standard error comes after it on a terminal. Once a write or a flush has
// failed nothing more is written there: StandardOutputProblem() says why.
void WriteToStandardOutput(const std::string& text);

// What became of standard output so far.
struct OutputProblem {
  bool failed = false;       // a write or a flush failed
  bool reader_gone = false;  // because it is a pipe whose reader has gone
  std::string reason;        // the system's words
};
const OutputProblem& StandardOutputProblem();

// Writes `text` to standard error, flushed, standard output flushed first.
void WriteToStandardError(const std::string& text);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_UI_STREAMS_H
