#include "platform/TerminalProgress.h"

#include <algorithm>
#include <utility>

// The progress line as every host draws it; how a line is drawn over the last one, and whether
// stderr is a terminal at all, is the host's.
namespace tessaly::host {

TerminalProgress::TerminalProgress(std::FILE* stream, bool isTerminal)
    : stream_(stream), enabled_(isTerminal && stream != nullptr) {}

TerminalProgress::~TerminalProgress() { Finish(); }

void TerminalProgress::Show(std::string_view caption, int percent) {
  if (!enabled_) return;
  percent = std::clamp(percent, 0, 100);
  const int filled = percent * kBarWidth / 100;
  std::string line(caption);
  if (!line.empty()) line += ' ';
  line += '[';
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(kBarWidth - filled), '.');
  char number[8];
  std::snprintf(number, sizeof number, "] %3d%%", percent);
  line += number;
  if (line == lastLine_) return;
  Redraw(line);
  std::fflush(stream_);
  lastLine_ = std::move(line);
}

void TerminalProgress::Finish() {
  if (!enabled_ || lastLine_.empty()) return;
  std::fputc('\n', stream_);
  std::fflush(stream_);
  lastLine_.clear();
}

}  // namespace tessaly::host
