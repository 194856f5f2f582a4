// String helpers used throughout the engine.
//
// Words are maximal runs of characters outside a delimiter set, numbered from 1; repeated delimiters
// make no empty words. Comparisons without regard to case use the machine's ANSI rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly {

// Number of words in `text`.
size_t WordCount(std::string_view text, std::string_view delimiters);
// 0-based offset of word `n` (1-based), or std::string_view::npos when there is no such word.
size_t WordPosition(size_t n, std::string_view text, std::string_view delimiters);
// Word `n` (1-based); empty when `n` is 0 or beyond the count.
std::string ExtractWord(size_t n, std::string_view text, std::string_view delimiters);

// Splits "name=value" at the first "="; a line without "=" is all name.
std::pair<std::string, std::string> SplitNameValue(std::string_view line);

// Replaces every occurrence of `from`, non-overlapping, left to right, without rescanning the
// replacement. An empty `from` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Matches `text` against a pattern with "*" (any run, also empty) and "?" (one character).
bool WildcardMatch(std::string_view text, std::string_view pattern, bool ignoreCase);

// True when `arg` is a command-line switch named `name`: longer than one character, starting with
// "-" or "/", and the rest equal to `name` without regard to case.
bool IsSwitch(std::string_view arg, std::string_view name);

// Splits a command line at blanks and control characters; double quotes group a token and are
// removed.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Reads hexadecimal text made of digits only (no prefix, no sign) as a 32-bit pattern, so "FFFFFFFF"
// is -1; `fallback` when the text is empty, holds another character or needs more than 32 bits.
int32_t HexToInt(std::string_view text, int32_t fallback);

// The runtime's integer conversion (StrToIntDef): optional leading blanks, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "0x" or "x"; the whole text must be read and the
// value must fit 32 bits (hexadecimal up to FFFFFFFF, which wraps to -1). Otherwise `fallback`.
int32_t StrToIntDef(std::string_view text, int32_t fallback);

// Removes leading and trailing characters of code 32 and below, as Delphi's Trim does.
std::string Trim(std::string_view text);

}  // namespace tessaly
