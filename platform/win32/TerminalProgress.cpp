#include "platform/TerminalProgress.h"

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

// The new line covers the old one; spaces clear what a longer old line leaves.
void TerminalProgress::Redraw(const std::string& line) {
  const size_t clear = lastLine_.size() > line.size() ? lastLine_.size() - line.size() : 0;
  std::fprintf(stream_, "\r%s%s", line.c_str(), std::string(clear, ' ').c_str());
}

}  // namespace tessaly::host
