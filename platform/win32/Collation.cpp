#include "platform/Collation.h"

#include <climits>
#include <string>

#include "platform/Codepage.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// On Windows the system orders text: CompareStringW and LCMapStringW with the user's locale, the
// calls behind CompareStringA and LCMapStringA, on the text converted from the engine's code page
// (which may be another one than the system's).
namespace tessaly::host {

namespace {

constexpr DWORD kIgnoreCase = NORM_IGNORECASE;

// The text in UTF-16 and its length as the calls take it; a text the calls cannot take whole (more
// than 2 GB) is cut, which no name or INI section reaches.
struct WideText {
  std::u16string text;
  int length = 0;
};

WideText Wide(std::string_view ansi) {
  WideText wide{AnsiToUtf16(ansi), 0};
  wide.length = wide.text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(wide.text.size());
  return wide;
}

}  // namespace

int CompareStringIgnoreCase(std::string_view a, std::string_view b) {
  const WideText first = Wide(a);
  const WideText second = Wide(b);
  const int result = CompareStringW(LOCALE_USER_DEFAULT, kIgnoreCase, reinterpret_cast<LPCWSTR>(first.text.c_str()),
                                    first.length, reinterpret_cast<LPCWSTR>(second.text.c_str()), second.length);
  if (result != 0) return result - CSTR_EQUAL;
  // The system refused the texts: the keys below still order them.
  return CompareStringSortKey(a).compare(CompareStringSortKey(b));
}

std::string CompareStringSortKey(std::string_view text) {
  const WideText wide = Wide(text);
  // An empty text has the key of the empty string (the call takes no length 0).
  const int length = wide.length == 0 ? -1 : wide.length;
  const LPCWSTR source = reinterpret_cast<LPCWSTR>(wide.text.c_str());
  const int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kIgnoreCase, source, length, nullptr, 0);
  if (size <= 0) return AnsiUpper(text);
  std::string key(static_cast<size_t>(size), '\0');
  const int written = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kIgnoreCase, source, length,
                                   reinterpret_cast<LPWSTR>(key.data()), size);
  if (written <= 0) return AnsiUpper(text);
  // The key ends with a NUL byte, which the comparison of keys need not see.
  key.resize(static_cast<size_t>(written));
  if (!key.empty() && key.back() == '\0') key.pop_back();
  return key;
}

}  // namespace tessaly::host
