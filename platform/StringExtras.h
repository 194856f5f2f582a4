// Small ASCII and number helpers that several subsystems need: digits, hexadecimal digits, trimming,
// and the digit loop of integer parsing, so that no file writes its own.
//
// The host layer is the lowest layer, and its registry files need hexadecimal digits too, so the
// helpers live here, header-only, where every subsystem may include them. They look at bytes only:
// no locale, no code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaly {

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit of either case, -1 for any other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// Blanks in the engine's sense: the space and every control byte below it.
constexpr bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The text without leading and trailing blanks and control bytes.
constexpr std::string_view TrimBlanks(std::string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && IsBlankOrControl(text[start])) ++start;
  while (end > start && IsBlankOrControl(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// The number that a run of digits in `base` (10 or 16) writes; nothing when the text is empty, holds
// another byte, or the number exceeds `limit`. Signs and prefixes ("0x", "$") are the caller's.
constexpr std::optional<uint64_t> ParseDigits(std::string_view digits, unsigned base, uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    const int digit = base == 16 ? HexDigitValue(c) : IsAsciiDigit(c) ? c - '0' : -1;
    if (digit < 0) return std::nullopt;
    if (value > (limit - static_cast<uint64_t>(digit)) / base) return std::nullopt;
    value = value * base + static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace tessaly
