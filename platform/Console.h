// The process's console: whether a person sits at it, and the raw keys, window size and output a
// full-screen program needs.
//
// Self-contained: the terminal installer plug-in compiles this host's implementation into itself,
// since a plug-in carries nothing else of the host layer.
#pragma once

#include <string_view>

namespace tessaly::host::console {

// Standard input is a terminal: a person can answer a question.
bool InputIsTerminal();
// Standard input and output both are terminals.
bool IsInteractive();

// Takes the keys one by one (no echo, no line editing, no signals from Ctrl-C, no flow control)
// and watches the window's size. Output keeps its line-end translation. False when the terminal
// refuses; nothing is changed then.
bool EnterRawMode();
// Gives the terminal back the settings EnterRawMode found, and stops watching the window's size.
void LeaveRawMode();

// Waits up to `timeoutMs` (-1: for ever) for standard input to have a byte, or to end. False when
// the time ran out or a change of the window's size ended the wait.
bool WaitForInput(int timeoutMs);
// One byte of standard input; false at its end or on an error.
bool ReadInputByte(char& byte);
// Whether the window's size changed since the last call.
bool TakeWindowResized();
// The window's size in rows and columns, when the terminal tells it; the arguments are left
// alone otherwise.
bool WindowSize(int& rows, int& columns);
// Writes all of `bytes` to standard output; false when it cannot.
bool WriteOutput(std::string_view bytes);
// Writes all of `bytes` to standard error; false when it cannot (a program without a console has
// none).
bool WriteErrorOutput(std::string_view bytes);

}  // namespace tessaly::host::console
