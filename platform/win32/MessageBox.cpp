#include "platform/MessageBox.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Codepage.h"
#include "platform/Environment.h"
#include "platform/WindowsConstants.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// Message boxes on Windows: MessageBoxA with the caller's caption, text, icon and buttons; the
// thread's CBT hooks see the box activate as they would any window. For unattended runs (tests
// under Wine, where nobody can press a button) TESSALY_MSGBOX_ANSWERS answers the boxes instead of
// showing them, one comma-separated button name per box, and TESSALY_MSGBOX_LOG=FILE records each
// box as a JSON line, as on Linux.
namespace tessaly::host {

namespace {

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string out(text.substr(first, last - first + 1));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<MessageBoxButton> MatchButton(const std::vector<MessageBoxButton>& buttons, std::string_view answer) {
  const std::string wanted = Trimmed(answer);
  if (wanted.empty()) return std::nullopt;
  std::optional<MessageBoxButton> match;
  int prefixMatches = 0;
  for (const MessageBoxButton& button : buttons) {
    if (button.name == wanted) return button;
    if (button.name.substr(0, wanted.size()) == wanted) {
      match = button;
      ++prefixMatches;
    }
  }
  return prefixMatches == 1 ? match : std::nullopt;
}

MessageBoxButton ButtonById(const std::vector<MessageBoxButton>& buttons, int id) {
  for (const MessageBoxButton& button : buttons) {
    if (button.id == id) return button;
  }
  return buttons.front();
}

// The next entry of the answers for this process; an entry that is no button of the box, or an
// empty one, takes the default, as does every box once the list is used up.
MessageBoxButton ScriptedAnswer(std::string_view source, const std::vector<MessageBoxButton>& buttons,
                                const MessageBoxButton& fallback) {
  static std::string seen;
  static size_t next = 0;
  if (seen != source) {
    seen = source;
    next = 0;
  }
  size_t index = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = source.find(',', start);
    const std::string_view entry =
        source.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (index == next) {
      ++next;
      if (const auto button = MatchButton(buttons, entry)) return *button;
      return fallback;
    }
    if (comma == std::string_view::npos) return fallback;
    start = comma + 1;
    ++index;
  }
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One line, appended with a single write so that boxes of several processes do not interleave.
void LogBox(std::string_view caption, std::string_view text, uint32_t style, std::string_view answer) {
  const std::optional<std::string> path = GetEnvironmentVariable("TESSALY_MSGBOX_LOG");
  if (!path || path->empty()) return;
  const std::string line = "{\"caption\":" + JsonString(AnsiToUtf8(caption)) + ",\"text\":" +
                           JsonString(AnsiToUtf8(text)) + ",\"style\":" + std::to_string(style) +
                           ",\"answer\":" + JsonString(answer) + "}\n";
  const HANDLE log = CreateFileA(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(log);
}

}  // namespace

int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption, uint32_t style) {
  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(style);
  const MessageBoxButton fallback = ButtonById(buttons, MessageBoxDefaultAnswer(style));
  int answer = 0;
  if (const std::optional<std::string> script = GetEnvironmentVariable("TESSALY_MSGBOX_ANSWERS")) {
    answer = ScriptedAnswer(*script, buttons, fallback).id;
  } else {
    const std::string textZ(text);
    const std::string captionZ(caption);
    const HWND ownerWindow = IsWindow(reinterpret_cast<HWND>(owner)) ? reinterpret_cast<HWND>(owner) : nullptr;
    answer = MessageBoxA(ownerWindow, textZ.c_str(), captionZ.c_str(), style);
  }
  LogBox(caption, text, style, answer != 0 ? ButtonById(buttons, answer).name : std::string_view("none"));
  return answer;
}

}  // namespace tessaly::host
