// A progress line on the terminal: "caption [#######.......]  42%", redrawn in place.
//
// It draws only when its stream is a terminal; on a pipe or a file it writes nothing at all, so
// logs of unattended runs stay clean.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tessaly::host {

class TerminalProgress {
 public:
  // Draws on stderr when stderr is a terminal.
  TerminalProgress();
  // Draws on `stream` when `isTerminal` (for tests and other streams).
  TerminalProgress(std::FILE* stream, bool isTerminal);
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // Shows the caption (UTF-8) and the percentage, clamped to 0..100; redraws only on a change.
  void Show(std::string_view caption, int percent);
  // Ends the line when something was drawn; the next Show starts a new one.
  void Finish();

  static constexpr int kBarWidth = 30;

 private:
  // Draws `line` over the line drawn last (lastLine_), in the host's way.
  void Redraw(const std::string& line);

  std::FILE* stream_;
  bool enabled_;
  std::string lastLine_;  // empty while no line is open
};

}  // namespace tessaly::host
