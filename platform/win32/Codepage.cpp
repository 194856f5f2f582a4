#include "platform/Codepage.h"

#include <string>

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// ANSI text on Windows: the system's own code pages and case rules. The process starts with the
// system's ANSI code page (GetACP); SetAnsiCodePage may choose another installed page, which the
// conversions and case tables then use.
namespace tessaly::host {

namespace {

std::u16string ToUtf16(std::string_view text, unsigned codePage) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::u16string out(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, reinterpret_cast<LPWSTR>(out.data()), length);
  return out;
}

// Characters the page cannot hold become "?", WideCharToMultiByte's default character; UTF-8 has
// no default character and holds every one.
std::string FromUtf16(std::u16string_view text, unsigned codePage) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<LPCWSTR>(text.data());
  const int size = static_cast<int>(text.size());
  const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
  const int length = WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, fallback, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide, size, out.data(), length, fallback, nullptr);
  return out;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The case of each single-byte character as the system maps it in `codePage`: the character
// through Unicode, CharUpperBuffW/CharLowerBuffW, and back when the page holds the result as one
// byte; anything else keeps its case.
AnsiCaseTables BuildAnsiCaseTables(unsigned codePage) {
  AnsiCaseTables tables;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    tables.upper[byte] = c;
    tables.lower[byte] = c;
    tables.lead[byte] = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(byte)) != FALSE;
    if (tables.lead[byte]) continue;
    WCHAR wide = 0;
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &c, 1, &wide, 1) != 1) continue;
    for (bool upper : {true, false}) {
      WCHAR mapped = wide;
      if (upper) {
        CharUpperBuffW(&mapped, 1);
      } else {
        CharLowerBuffW(&mapped, 1);
      }
      char back[4];
      BOOL defaulted = FALSE;
      if (WideCharToMultiByte(codePage, 0, &mapped, 1, back, sizeof back, nullptr, &defaulted) == 1 &&
          !defaulted) {
        (upper ? tables.upper : tables.lower)[byte] = back[0];
      }
    }
  }
  return tables;
}

struct CodePageState {
  unsigned codePage = GetACP();
  AnsiCaseTables tables = BuildAnsiCaseTables(codePage);
};

CodePageState& State() {
  static CodePageState state;
  return state;
}

}  // namespace

unsigned AnsiCodePage() { return State().codePage; }

const AnsiCaseTables& CurrentAnsiCaseTables() { return State().tables; }

bool IsSupportedCodePage(unsigned codePage) {
  return codePage != CP_UTF8 && codePage != 0 && IsValidCodePage(codePage) != FALSE;
}

bool SetAnsiCodePage(unsigned codePage) {
  const bool supported = IsSupportedCodePage(codePage);
  const unsigned chosen = supported ? codePage : kDefaultCodePage;
  CodePageState& state = State();
  if (state.codePage != chosen) {
    state.codePage = chosen;
    state.tables = BuildAnsiCaseTables(chosen);
  }
  return supported;
}

std::u16string AnsiToUtf16(std::string_view ansi, unsigned codePage) { return ToUtf16(ansi, codePage); }
std::string Utf16ToAnsi(std::u16string_view utf16, unsigned codePage) { return FromUtf16(utf16, codePage); }

std::string AnsiToUtf8(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  return FromUtf16(ToUtf16(ansi, AnsiCodePage()), CP_UTF8);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return FromUtf16(ToUtf16(utf8, CP_UTF8), AnsiCodePage());
}

std::string Utf16ToUtf8(std::u16string_view utf16) { return FromUtf16(utf16, CP_UTF8); }
std::u16string Utf8ToUtf16(std::string_view utf8) { return ToUtf16(utf8, CP_UTF8); }

}  // namespace tessaly::host
