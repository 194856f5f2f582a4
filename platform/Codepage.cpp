#include "platform/Codepage.h"

#include <string>

// What ANSI text means the same on every host: the conversions with the current code page, the
// registry's UTF-16 bytes, and the case rules read from the current page's tables.
namespace tessaly::host {

namespace {

// Maps every character through `table`, passing double-byte characters through unchanged.
std::string MapCase(std::string_view text, const std::array<char, 256>& table) {
  const auto& lead = CurrentAnsiCaseTables().lead;
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (lead[byte]) {
      ++i;  // the trail byte stays as it is
    } else {
      out[i] = table[byte];
    }
  }
  return out;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view ansi) { return AnsiToUtf16(ansi, AnsiCodePage()); }

std::string Utf16ToAnsi(std::u16string_view utf16) { return Utf16ToAnsi(utf16, AnsiCodePage()); }

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::u16string Utf16FromLeBytes(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return text;
}

char AnsiUpper(char c) { return CurrentAnsiCaseTables().upper[static_cast<unsigned char>(c)]; }
char AnsiLower(char c) { return CurrentAnsiCaseTables().lower[static_cast<unsigned char>(c)]; }

std::string AnsiUpper(std::string_view text) { return MapCase(text, CurrentAnsiCaseTables().upper); }

std::string AnsiLower(std::string_view text) { return MapCase(text, CurrentAnsiCaseTables().lower); }

int AnsiCompareText(std::string_view a, std::string_view b) {
  const AnsiCaseTables& tables = CurrentAnsiCaseTables();
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  bool trail = false;  // both texts agree up to here, so a trail byte stands at the same place in both
  for (size_t i = 0; i < n; ++i) {
    const auto ra = static_cast<unsigned char>(a[i]);
    const auto rb = static_cast<unsigned char>(b[i]);
    const auto x = trail ? ra : static_cast<unsigned char>(tables.upper[ra]);
    const auto y = trail ? rb : static_cast<unsigned char>(tables.upper[rb]);
    if (x != y) return x < y ? -1 : 1;
    trail = !trail && tables.lead[ra];
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

}  // namespace tessaly::host
