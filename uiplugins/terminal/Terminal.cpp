/*
 * Drives the console as a full-screen terminal. Open switches to raw input, decides from TERM and
 * NO_COLOR whether the terminal is dumb and whether to use colour, and reads the size. Draw either
 * repaints every row with styles or, on a dumb terminal, prints the lines as plain text only when
 * they changed. ReadKey turns the raw bytes into KeyPress values: it decodes escape sequences,
 * reports resizes, and marks the terminal gone when input can no longer be read. Text is converted
 * from the installer's 8-bit characters to UTF-8 just before it is written.
 */
#include "uiplugins/terminal/Terminal.h"

#include <cstdlib>
#include <cstring>

#include "platform/Console.h"

namespace tessaly::tui {

namespace console = host::console;

namespace {

constexpr char kEscapeByte = '\x1b';
constexpr char kControlC = '\x03';
constexpr char kDelete = '\x7f';
constexpr char kControlH = '\x08';
// How long the rest of an escape sequence may take to follow its first byte; a lone escape is the
// Escape key.
constexpr int kSequenceWaitMs = 40;

// The key of a sequence "ESC [ ..." or "ESC O ...", its introducer already read.
KeyPress DecodeSequence() {
  std::string body;
  char byte = 0;
  // Reads at most 8 bytes after the introducer, waiting up to kSequenceWaitMs for each. A sequence
  // cut short ends with whatever has arrived.
  while (body.size() < 8 && console::WaitForInput(kSequenceWaitMs) && console::ReadInputByte(byte)) {
    body += byte;
    // A byte from '@' to '~' ends the sequence, except a '[' that comes first.
    if (byte >= '@' && byte <= '~' && !(body.size() == 1 && byte == '[')) break;
  }
  if (body.empty()) return {};
  // The last byte names the key: "ESC [ A" leaves the body "A", which is Up. "ESC [ 5 ~" leaves
  // "5~", which is PageUp.
  switch (body.back()) {
    case 'A': return {Key::kUp};
    case 'B': return {Key::kDown};
    case 'C': return {Key::kRight};
    case 'D': return {Key::kLeft};
    case 'H': return {Key::kHome};
    case 'F': return {Key::kEnd};
    case 'Z': return {Key::kBackTab};
    case '~':
      if (body == "5~") return {Key::kPageUp};
      if (body == "6~") return {Key::kPageDown};
      if (body == "1~" || body == "7~") return {Key::kHome};
      if (body == "4~" || body == "8~") return {Key::kEnd};
      // Unknown sequences give an empty KeyPress, which callers ignore.
      return {};
    default: return {};
  }
}

// The 8-bit text of the installation (code page 1252, whose upper half is mostly Latin-1) as UTF-8
// for the terminal; the few characters outside Latin-1 show as '?'.
std::string ForDisplay(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      // Control characters and DEL become blanks, so they cannot disturb the terminal's layout.
      out += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
    } else if (byte < 0xa0) {
      // Bytes 0x80 to 0x9f are the ones listed above as outside Latin-1.
      out += '?';
    } else {
      // Bytes from 0xa0 upward take their two-byte UTF-8 form, so 0xe9 is written as 0xc3 0xa9.
      out += static_cast<char>(0xc0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return out;
}

}  // namespace

bool Terminal::IsInteractive() { return console::IsInteractive(); }

bool Terminal::Open() {
  // Opening twice has no effect after the first success. A failure to enter raw mode leaves the
  // terminal closed.
  if (open_) return true;
  if (!console::EnterRawMode()) return false;

  const char* term = std::getenv("TERM");
  // A missing or empty TERM counts as dumb, the same as "dumb" itself.
  dumb_ = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
  const char* noColour = std::getenv("NO_COLOR");
  // Colour is used unless NO_COLOR is set to a non-empty value.
  colour_ = noColour == nullptr || *noColour == '\0';

  ReadSize();
  open_ = true;
  lastDumbDrawing_.clear();
  // Only full-screen terminals get the start-up escape sequence. A dumb terminal just receives
  // lines of text.
  if (!dumb_) console::WriteOutput("\x1b[?25l\x1b[2J");
  return true;
}

void Terminal::Close() {
  if (!open_) return;
  // Restores the terminal's attributes and cursor, and ends on the last row, before raw mode is
  // left.
  if (!dumb_) console::WriteOutput("\x1b[0m\x1b[?25h\x1b[" + std::to_string(rows_) + ";1H\r\n");
  console::LeaveRawMode();
  open_ = false;
}

void Terminal::ReadSize() { console::WindowSize(rows_, columns_); }

std::string Terminal::StyleStart(LineStyle style) const {
  switch (style) {
    case LineStyle::kTitle: return colour_ ? "\x1b[1;37;44m" : "\x1b[1;7m";
    case LineStyle::kHighlight: return colour_ ? "\x1b[30;46m" : "\x1b[7m";
    case LineStyle::kEmphasis: return colour_ ? "\x1b[1;33m" : "\x1b[1m";
    case LineStyle::kNormal: break;
  }
  return {};
}

void Terminal::Draw(const std::vector<ScreenLine>& lines) {
  const auto width = static_cast<size_t>(columns_);
  if (dumb_) {
    std::string drawing;
    for (const ScreenLine& line : lines) drawing += ForDisplay(line.text.substr(0, width)) + "\n";
    while (drawing.size() > 1 && drawing.ends_with("\n\n")) drawing.pop_back();
    // A dumb terminal scrolls, so an unchanged page is not printed a second time.
    if (drawing == lastDumbDrawing_) return;
    lastDumbDrawing_ = drawing;
    console::WriteOutput("\n" + drawing);
    return;
  }
  std::string out = "\x1b[?25l\x1b[H";
  // Every row of the screen is written from the top, and rows with no line are cleared, so nothing
  // from an earlier frame remains.
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) out += "\r\n";
    if (static_cast<size_t>(row) < lines.size()) {
      const ScreenLine& line = lines[static_cast<size_t>(row)];
      std::string text = line.text.substr(0, width);
      // A styled line is a bar across the whole width.
      if (line.style == LineStyle::kTitle || line.style == LineStyle::kHighlight) {
        text.resize(width, ' ');
      }
      out += StyleStart(line.style) + ForDisplay(text) + "\x1b[0m";
      // Clears the rest of a row whose text is shorter than the screen.
      if (text.size() < width) out += "\x1b[K";
    } else {
      out += "\x1b[K";
    }
  }
  console::WriteOutput(out);
}

KeyPress Terminal::ReadKey(int timeoutMs) {
  // A resize reported before or after the wait becomes a kResize key, so the caller's loop redraws
  // at the new size.
  if (console::TakeWindowResized()) {
    ReadSize();
    return {Key::kResize};
  }
  // A timeout of 0 only polls, as PollCancelDuringInstallation uses it, and -1 is used to wait for
  // a key.
  if (!console::WaitForInput(timeoutMs)) {
    if (console::TakeWindowResized()) {
      ReadSize();
      return {Key::kResize};
    }
    return {};
  }
  char byte = 0;
  if (!console::ReadInputByte(byte)) {
    // The terminal went away: nobody can answer any more.
    gone_ = true;
    // Answering Escape sends the dialogs into their cancel and Gone() paths.
    return {Key::kEscape};
  }
  switch (byte) {
    case kEscapeByte:
      // A lone escape byte, with nothing following within kSequenceWaitMs, is the Escape key.
      // Anything other than '[' or 'O' after it is dropped.
      if (console::WaitForInput(kSequenceWaitMs)) {
        char next = 0;
        if (console::ReadInputByte(next) && (next == '[' || next == 'O')) return DecodeSequence();
      }
      return {Key::kEscape};
    // Ctrl-C arrives as a plain byte in raw mode and is treated as Escape, so it too asks whether
    // to cancel.
    case kControlC: return {Key::kEscape};
    case '\r':
    case '\n': return {Key::kEnter};
    case ' ': return {Key::kSpace};
    case '\t': return {Key::kTab};
    case kDelete:
    case kControlH: return {Key::kBackspace};
    default: break;
  }
  // Bytes from 0x80 up are passed on one at a time as characters. AppendTyped joins two-byte UTF-8
  // characters back together.
  if (static_cast<unsigned char>(byte) >= 0x20) return {Key::kChar, byte};
  return {};
}

}  // namespace tessaly::tui
