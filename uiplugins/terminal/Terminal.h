// The terminal the installer's pages are drawn on: raw key input, the window's size, and whole-screen
// drawing with plain ANSI sequences (or plain lines on a terminal that understands none).
#pragma once

#include <string>
#include <vector>

namespace tessaly::tui {

enum class Key {
  kNone,  // nothing arrived in time
  kResize,
  kUp,
  kDown,
  kLeft,
  kRight,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kEnter,
  kSpace,
  kTab,
  kBackTab,
  kEscape,
  kBackspace,
  kChar,  // a printable character, in KeyPress::text
};

struct KeyPress {
  Key key = Key::kNone;
  char text = 0;
};

enum class LineStyle { kNormal, kTitle, kHighlight, kEmphasis };

struct ScreenLine {
  std::string text;
  LineStyle style = LineStyle::kNormal;
};

class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() { Close(); }

  // Both standard input and output are terminals: a person can answer.
  static bool IsInteractive();

  // Takes the keys one by one (no echo, no line editing, no signals from Ctrl-C) and watches the
  // window's size. Output keeps its line-end translation, so the engine's own messages stay
  // readable. False when the terminal refuses.
  bool Open();
  // Gives the terminal back as it was, the cursor visible below the last drawing.
  void Close();
  bool IsOpen() const { return open_; }

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // TERM=dumb: no cursor movement; each drawing is printed below the previous one.
  bool Dumb() const { return dumb_; }
  // The input ended (the terminal was closed): every question counts as cancelled.
  bool Gone() const { return gone_; }

  // Draws the screen: one line per row, cut to the width. Rows beyond the lines are cleared.
  void Draw(const std::vector<ScreenLine>& lines);
  // Waits up to `timeoutMs` (-1: for ever) for a key. A window size change ends the wait with
  // Key::kResize, after Rows and Columns have been read again.
  KeyPress ReadKey(int timeoutMs);

 private:
  void ReadSize();
  std::string StyleStart(LineStyle style) const;

  bool open_ = false;
  bool dumb_ = false;
  bool gone_ = false;
  bool colour_ = true;
  int rows_ = 24;
  int columns_ = 80;
  std::string lastDumbDrawing_;
};

}  // namespace tessaly::tui
