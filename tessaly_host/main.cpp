// tessaly-host: a command-line host for the plug-in, on the reference host's
// functions and services with live parts plugged in: pages from the fixture
// site or the network, forms and message boxes in the terminal, options in an
// INI file, files written for real. `tessaly-host --help` tells how to use it.
//
// Standard output carries the result lines alone (or, with --json, one JSON
// object per link); everything else goes to standard error. Here: the
// command line read, the run (run/run.h), the exit status. No exception
// leaves main, and none crosses the plug-in: the host functions that
// tessaly-host plugs in catch their own.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "core/version.h"
#include "platform/host_platform.h"
#include "tessaly_host/cli/command_line.h"
#include "tessaly_host/pages/page_source.h"
#include "tessaly_host/run/exit_status.h"
#include "tessaly_host/run/run.h"
#include "tessaly_host/ui/streams.h"

namespace {

using hostcli::Complain;
using hostcli::kDone;
using hostcli::kFailed;
using hostcli::Run;
using hostcli::StandardOutputWritten;
using hostcli::UsageError;

int Main(int argc, char** argv) {
  // Standard input is read through std::cin, buffered, once a list of links
  // on it (-a -) has been read to its end through stdio; the output goes
  // through stdio.
  std::ios::sync_with_stdio(false);
  hostcli::SetUpStreams();
  // Windows: LF line ends on both streams, as natively, for pipes and scripts.
  platform::UseBinaryOutputStreams();
  hostcli::Invocation invocation;
  std::string error;
  if (!hostcli::ParseCommandLine(argc, argv, &invocation, &error)) return UsageError(error);

  if (invocation.command == hostcli::Command::kHelp) {
    hostcli::WriteToStandardOutput(invocation.help_text);
    return StandardOutputWritten() ? kDone : kFailed;
  }
  if (invocation.command == hostcli::Command::kVersion) {
    hostcli::WriteToStandardOutput(std::string("tessaly-host ") + TESSALY_VERSION +
                                   "\nhttp: " + hostcli::HttpFeature() + "\n");
    return StandardOutputWritten() ? kDone : kFailed;
  }
  return Run(invocation);
}

// An exception that finds no handler ends the program through abort(), whose
// exit status on Windows is 3, the status of fetches that may pass later: a
// failure it is, said in one line.
[[noreturn]] void EndOnUnhandledFailure() {
  std::fputs("tessaly-host: unexpected failure\n", stderr);
  std::fflush(stderr);
  std::_Exit(kFailed);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(&EndOnUnhandledFailure);
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    Complain("out of memory");
  } catch (const std::exception& failure) {
    Complain(std::string("unexpected failure: ") + failure.what());
  } catch (...) {
    Complain("unexpected failure");
  }
  return kFailed;
}
