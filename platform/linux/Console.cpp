/*
 * Switches the terminal on standard input into a raw, byte-at-a-time mode and back, and supports a
 * full-screen loop: waiting for single input bytes, reading them, noticing window resizes, asking
 * the window size and writing output in full. EnterRawMode saves the terminal settings and the
 * previous SIGWINCH action in file-level state, and LeaveRawMode restores both, so the two go in
 * pairs. The resize flag is set by the signal handler and consumed by TakeWindowResized.
 */
#include "platform/Console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tessaly::host::console {

namespace {

volatile std::sig_atomic_t gResized = 0;
struct sigaction gSavedWinch {};
struct termios gSavedSettings {};
bool gRaw = false;

void OnWindowChange(int) { gResized = 1; }

}  // namespace

bool InputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool IsInteractive() { return InputIsTerminal() && ::isatty(STDOUT_FILENO) == 1; }

bool EnterRawMode() {
  // A second call keeps the first saved settings, so LeaveRawMode still restores the original
  // terminal.
  if (gRaw) return true;
  struct termios saved {};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  struct termios raw = saved;
  // Keys arrive at once and unechoed, and Ctrl+C, Ctrl+Z, Ctrl+V, Ctrl+S and Ctrl+Q come in as
  // bytes instead of acting on the terminal.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  gSavedSettings = saved;

  struct sigaction action {};
  action.sa_handler = &OnWindowChange;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a waiting poll ends, so the page is drawn again at once
  ::sigaction(SIGWINCH, &action, &gSavedWinch);
  gResized = 0;
  gRaw = true;
  return true;
}

void LeaveRawMode() {
  if (!gRaw) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedSettings);
  ::sigaction(SIGWINCH, &gSavedWinch, nullptr);
  gRaw = false;
}

bool WaitForInput(int timeoutMs) {
  struct pollfd input {};
  input.fd = STDIN_FILENO;
  input.events = POLLIN;
  // A hangup or error counts as ready, so the following read reports the end instead of waiting. A
  // timeout, or a poll interrupted by a resize, gives false.
  return ::poll(&input, 1, timeoutMs) > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool ReadInputByte(char& byte) { return ::read(STDIN_FILENO, &byte, 1) == 1; }

bool TakeWindowResized() {
  if (gResized == 0) return false;
  gResized = 0;
  return true;
}

bool WindowSize(int& rows, int& columns) {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

bool WriteOutput(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes); }

bool WriteErrorOutput(std::string_view bytes) { return WriteAll(STDERR_FILENO, bytes); }

}  // namespace tessaly::host::console
