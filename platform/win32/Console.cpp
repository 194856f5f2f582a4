#include "platform/Console.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// The console on Windows: the standard handles are consoles when GetConsoleMode answers for them.
namespace tessaly::host::console {

namespace {

DWORD gSavedInputMode = 0;
DWORD gSavedOutputMode = 0;
bool gRaw = false;
int gRows = 0;
int gColumns = 0;

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != FALSE;
}

}  // namespace

bool InputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }

bool IsInteractive() { return InputIsTerminal() && IsConsole(STD_OUTPUT_HANDLE); }

bool EnterRawMode() {
  if (gRaw) return true;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleMode(input, &gSavedInputMode) || !GetConsoleMode(output, &gSavedOutputMode)) return false;
  // Keys one by one, as the terminal sends them (escape sequences for the special keys).
  const DWORD raw = (gSavedInputMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                             ENABLE_PROCESSED_INPUT)) |
                    ENABLE_VIRTUAL_TERMINAL_INPUT;
  if (!SetConsoleMode(input, raw)) return false;
  SetConsoleMode(output, gSavedOutputMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  WindowSize(gRows, gColumns);
  gRaw = true;
  return true;
}

void LeaveRawMode() {
  if (!gRaw) return;
  SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), gSavedInputMode);
  SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), gSavedOutputMode);
  gRaw = false;
}

bool WaitForInput(int timeoutMs) {
  const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  return WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE), wait) == WAIT_OBJECT_0;
}

bool ReadInputByte(char& byte) {
  DWORD count = 0;
  return ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count == 1;
}

// A console tells no change of its size; it is seen by asking for the size again.
bool TakeWindowResized() {
  int rows = gRows;
  int columns = gColumns;
  if (!WindowSize(rows, columns) || (rows == gRows && columns == gColumns)) return false;
  gRows = rows;
  gColumns = columns;
  return true;
}

bool WindowSize(int& rows, int& columns) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return false;
  const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (height <= 0 || width <= 0) return false;
  rows = height;
  columns = width;
  return true;
}

namespace {

bool WriteAll(DWORD handle, std::string_view bytes) {
  const HANDLE output = GetStdHandle(handle);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool WriteOutput(std::string_view bytes) { return WriteAll(STD_OUTPUT_HANDLE, bytes); }

bool WriteErrorOutput(std::string_view bytes) { return WriteAll(STD_ERROR_HANDLE, bytes); }

}  // namespace tessaly::host::console
