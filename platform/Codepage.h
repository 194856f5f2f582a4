// ANSI text of the machine's code page, and its conversion at the host boundary.
//
// Engine strings are 8-bit ANSI text in the machine's code page: 1252 unless the machine's registry
// names another one (HKLM\System\CurrentControlSet\Control\Nls\CodePage, value "ACP"). Host file
// names, the terminal and Wine's registry hold Unicode, so text is converted here and nowhere else.
// Comparisons without regard to case use the ANSI upper-case rules of the code page, as
// CharUpperBuffA and lstrcmpiA do.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly::host {

inline constexpr unsigned kDefaultCodePage = 1252;

// The machine's ANSI code page; kDefaultCodePage until a machine that names another one is open.
unsigned AnsiCodePage();
// Switches the process to `codePage` (done when a machine is opened). Unknown pages fall back to
// 1252 and answer false.
bool SetAnsiCodePage(unsigned codePage);
// Whether the code page can be used (1250-1258, 874, 932, 936, 949, 950, 437, 850 and the like).
bool IsSupportedCodePage(unsigned codePage);

// Conversions with the machine's code page. Characters that the code page cannot hold become "?",
// as WideCharToMultiByte's default character; invalid UTF-8 bytes become U+FFFD.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view utf16);

// Conversions with an explicit code page.
std::u16string AnsiToUtf16(std::string_view ansi, unsigned codePage);
std::string Utf16ToAnsi(std::u16string_view utf16, unsigned codePage);

// Unicode transformations; unpaired surrogates and invalid bytes become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 text as the little-endian bytes the registry stores, and back (an odd last byte is dropped).
std::string Utf16LeBytes(std::u16string_view text);
std::u16string Utf16FromLeBytes(std::string_view bytes);

// ANSI case rules of the machine's code page (CharUpperA/CharLowerA on single characters).
char AnsiUpper(char c);
char AnsiLower(char c);
std::string AnsiUpper(std::string_view text);
std::string AnsiLower(std::string_view text);
// The byte tables behind the case rules, for loops that hash or compare many names. They change
// when the code page does.
struct AnsiCaseTables {
  std::array<char, 256> upper;
  std::array<char, 256> lower;
  // Lead bytes of a double-byte page: the byte after one is a trail byte, which never changes case
  // even when it looks like an ASCII letter.
  std::array<bool, 256> lead{};
};
const AnsiCaseTables& CurrentAnsiCaseTables();

// Case-insensitive comparison by upper-cased characters: < 0, 0 or > 0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

}  // namespace tessaly::host
