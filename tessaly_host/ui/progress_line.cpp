/*
 * Keeps one status line up to date in place on standard error, from a single state shared by the
 * whole file. SetUpProgress comes first, since it resets that state; each fetch then runs
 * StartProgress, ReportProgress repeatedly and EndProgress, which erases what Draw left.
 */
#include "tessaly_host/ui/progress_line.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>

#include "tessaly_host/ui/streams.h"

namespace hostcli {

namespace {

using Clock = std::chrono::steady_clock;

struct ProgressState {
  ProgressSettings settings;
  std::string url;
  Clock::time_point start;
  Clock::time_point shown_at;
  bool shown = false;
  size_t drawn_width = 0;  // of the line on screen, for blanking it without escapes
};
ProgressState g_progress;

void Draw(const std::string& line) {
  std::string text = "\r" + line;
  if (g_progress.settings.escapes) {
    text += "\033[K";
  } else if (line.size() < g_progress.drawn_width) {
    // Blanks cover the old tail, then the line is written again so the cursor ends right after it:
    // going from 30 to 26 characters adds four blanks.
    text += std::string(g_progress.drawn_width - line.size(), ' ') + "\r" + line;
  }
  g_progress.drawn_width = line.size();
  WriteToStandardError(text);
}

}  // namespace

void SetUpProgress(const ProgressSettings& settings) {
  g_progress = ProgressState();
  g_progress.settings = settings;
}

void StartProgress(const std::string& url) {
  g_progress.url = url;
  g_progress.start = Clock::now();
  g_progress.shown = false;
}

void ReportProgress(long long received, long long total) {
  if (!g_progress.settings.shown) return;
  const Clock::time_point now = Clock::now();
  if (now - g_progress.start < std::chrono::seconds(1)) return;
  // The first draw of a fetch skips this wait, as shown_at may still date from an earlier fetch.
  if (g_progress.shown && now - g_progress.shown_at < std::chrono::milliseconds(250)) return;
  g_progress.shown_at = now;
  g_progress.shown = true;
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now - g_progress.start).count();
  std::string line = "fetching " + g_progress.url + ": " + ProgressAmount(received);
  if (total > 0) line += " of " + ProgressAmount(total);
  Draw(line + ", " + std::to_string(seconds) + " s");
}

void EndProgress() {
  if (!g_progress.shown) return;
  g_progress.shown = false;
  if (g_progress.settings.escapes) {
    WriteToStandardError("\r\033[K");
  } else {
    WriteToStandardError("\r" + std::string(g_progress.drawn_width, ' ') + "\r");
  }
  g_progress.drawn_width = 0;
}

bool TerminalTakesEscapes() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string(term) != "dumb";
}

std::string ProgressAmount(long long bytes) {
  // Units change at ten of the next one and division rounds down: 10239 gives "10239 B", 10240 "10
  // KiB", 20479 "19 KiB".
  if (bytes < 10 * 1024) return std::to_string(bytes) + " B";
  if (bytes < 10 * 1024 * 1024) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

}  // namespace hostcli
