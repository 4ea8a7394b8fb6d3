// The progress line of a slow fetch on standard error: shown once a fetch has
// taken a second, redrawn at most four times a second, cleared when the fetch
// ends. Where the terminal takes no escapes (TERM dumb or unset) the line is
// redrawn and cleared with carriage returns and blanks alone.
#ifndef TESSALY_TESSALY_HOST_UI_PROGRESS_LINE_H
#define TESSALY_TESSALY_HOST_UI_PROGRESS_LINE_H

#include <string>

namespace hostcli {

// Whether progress lines are drawn at all, and how.
struct ProgressSettings {
  bool shown = false;    // standard error is a terminal, and no -q or --no-progress
  bool escapes = false;  // the terminal takes "erase to the end of the line"
};
void SetUpProgress(const ProgressSettings& settings);

// A fetch of `url` starts; its progress reports follow.
void StartProgress(const std::string& url);

// The bytes received so far and the whole size, -1 while unknown.
void ReportProgress(long long received, long long total);

// The fetch ended: the line, if shown, is cleared.
void EndProgress();

// True when TERM names a terminal that takes escapes: set, and not "dumb".
bool TerminalTakesEscapes();

// "12 B", "34 KiB", "56 MiB": an amount as the line shows it.
std::string ProgressAmount(long long bytes);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_UI_PROGRESS_LINE_H
