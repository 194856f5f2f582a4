// Message boxes in the terminal.
//
// A box is a window of the dialog class "#32770", owned by the given window and placed centred over
// it (over the screen without one); the calling thread's CBT hooks get HCBT_ACTIVATE for it before
// it appears, so a hook can still move it. It then writes its caption, text and buttons to stderr
// and gets its answer:
//   - when TESSALY_MSGBOX_ANSWERS is set, it never blocks: it takes the next of the comma-separated
//     button names there (yes,no,ok,cancel,abort,retry,ignore,tryagain,continue); the answers are
//     used one per box, in order, for the whole process. An answer that is not one of the box's
//     buttons is used up, reported on stderr, and the box takes its default button instead, so that
//     the later answers still meet the boxes they were written for. Once the list is used up, each
//     box takes its default button;
//   - otherwise, when stdin is a terminal, it asks: a button's name, any unambiguous beginning of
//     it (the first letter, mostly), or an empty line for the default; end of input gives the
//     default. Messages sent to the thread's windows from other threads are handled meanwhile, as
//     a box's modal loop does;
//   - otherwise it takes its default button (MB_DEFBUTTON1..4 of its style; the first button when
//     the style names one the box does not have).
// When TESSALY_MSGBOX_LOG names a file, each box appends one JSON line to it:
//   {"caption":"...","text":"...","style":8208,"answer":"ok"}
// with the texts converted from ANSI to UTF-8.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Handles.h"

namespace tessaly::host {

struct MessageBoxButton {
  int id;                  // IDOK, IDCANCEL, ...
  std::string_view name;   // "ok", "cancel", ...: what answers and the log use
  std::string_view label;  // "OK", "Cancel", ...: what the terminal shows
};

// The buttons of a style (MB_OK, MB_YESNO, ...) in their order on the box; an unknown type gives
// the OK button alone.
std::vector<MessageBoxButton> MessageBoxButtons(uint32_t style);
// The answer the box gives when nobody chooses.
int MessageBoxDefaultAnswer(uint32_t style);

// MessageBoxA: the pressed button's ID*.
int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption, uint32_t style);

}  // namespace tessaly::host
