#include "platform/TerminalProgress.h"

#include <algorithm>
#include <string>

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// The progress line in a Windows console: stderr is a terminal when it is a console (GetConsoleMode
// answers for it). A carriage return and spaces redraw the line, which every console understands.
namespace tessaly::host {

namespace {

bool StderrIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

}  // namespace

TerminalProgress::TerminalProgress() : TerminalProgress(stderr, StderrIsConsole()) {}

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
  // The new line covers the old one; spaces clear what a longer old line leaves.
  const size_t clear = lastLine_.size() > line.size() ? lastLine_.size() - line.size() : 0;
  std::fprintf(stream_, "\r%s%s", line.c_str(), std::string(clear, ' ').c_str());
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
