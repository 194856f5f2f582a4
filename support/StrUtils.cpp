/*
 * String helpers for parsing setup texts and command lines: delimiter-separated words,
 * "name=value" lines, literal replacement, wildcard matching, switch recognition, command-line
 * tokenising and integer parsing with a fallback. WordCount and WordPosition run the same
 * delimiter-to-word state machine, and ExtractWord finds its start through WordPosition before
 * scanning to the word's end. Each function works on its own arguments and shares no state.
 */
#include "support/StrUtils.h"

#include "platform/Codepage.h"
#include "platform/StringExtras.h"

namespace tessaly {

namespace {

bool IsDelimiter(char c, std::string_view delimiters) {
  return delimiters.find(c) != std::string_view::npos;
}

}  // namespace

size_t WordCount(std::string_view text, std::string_view delimiters) {
  size_t count = 0;
  bool inWord = false;
  for (char c : text) {
    const bool delimiter = IsDelimiter(c, delimiters);
    // A word is counted on each step from a delimiter, or from the start, into a non-delimiter: "
    // a,,b" with delimiters " ," gives 2.
    if (!delimiter && !inWord) ++count;
    inWord = !delimiter;
  }
  return count;
}

size_t WordPosition(size_t n, std::string_view text, std::string_view delimiters) {
  size_t count = 0;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool delimiter = IsDelimiter(text[i], delimiters);
    // The counter starts at 1 on the first word, so an `n` of 0 never matches and yields npos; "ab
    // cd" with n 2 returns 3.
    if (!delimiter && !inWord && ++count == n) return i;
    inWord = !delimiter;
  }
  return std::string_view::npos;
}

std::string ExtractWord(size_t n, std::string_view text, std::string_view delimiters) {
  const size_t start = WordPosition(n, text, delimiters);
  if (start == std::string_view::npos) return {};
  size_t end = start;
  while (end < text.size() && !IsDelimiter(text[end], delimiters)) ++end;
  return std::string(text.substr(start, end - start));
}

std::pair<std::string, std::string> SplitNameValue(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {std::string(line), {}};
  return {std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))};
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  // The search resumes in the source after the replaced occurrence, so the replacement is never
  // rescanned: "aaa" with "aa" to "b" gives "ba".
  for (size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, start)) {
    result.append(text.substr(start, hit - start));
    result.append(to);
    start = hit + from.size();
  }
  result.append(text.substr(start));
  return result;
}

bool WildcardMatch(std::string_view text, std::string_view pattern, bool ignoreCase) {
  auto same = [ignoreCase](char a, char b) {
    return a == b || (ignoreCase && host::AnsiUpper(a) == host::AnsiUpper(b));
  };
  // Greedy matching with one back-tracking point: the last "*" seen. Linear in practice and never
  // exponential, unlike the recursive form.
  size_t t = 0, p = 0;
  size_t starPattern = std::string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starText = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], text[t]))) {
      ++p;
      ++t;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The pattern must be used up once the text is; trailing stars were skipped because they match
  // empty runs, so "ab" matches "ab*".
  return p == pattern.size();
}

bool IsSwitch(std::string_view arg, std::string_view name) {
  return arg.size() > 1 && (arg[0] == '-' || arg[0] == '/') &&
         host::AnsiSameText(arg.substr(1), name);
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < commandLine.size()) {
    while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
    if (i >= commandLine.size()) break;
    std::string token;
    bool quoted = false;
    for (; i < commandLine.size(); ++i) {
      const char c = commandLine[i];
      if (c == '"') {
        // Quotes only toggle grouping and are never copied, so a"b c"d gives the single token "ab
        // cd", and a bare "" gives an empty token.
        quoted = !quoted;
      } else if (!quoted && static_cast<unsigned char>(c) <= ' ') {
        break;
      } else {
        token += c;
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

int32_t HexToInt(std::string_view text, int32_t fallback) {
  if (text.empty()) return fallback;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return fallback;
    value = value * 16 + static_cast<uint64_t>(digit);
    // The check after each digit keeps the value within 32 bits, so the next multiplication by 16
    // cannot overflow 64 bits; nine hexadecimal digits such as "100000000" give the fallback.
    if (value > 0xFFFFFFFFu) return fallback;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Empty text, a lone sign or a bare prefix such as "$" or "0x" gives the fallback.
  if (i == n) return fallback;
  uint64_t value = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return fallback;
    }
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0xFFFFFFFFull) return fallback;
  }
  if (hex) {
    const auto pattern = static_cast<uint32_t>(value);
    // A sign on hexadecimal negates the 32-bit pattern: "-$10" gives 0xFFFFFFF0, that is -16.
    return static_cast<int32_t>(negative ? 0u - pattern : pattern);
  }
  // Decimal allows one more on the negative side, so "-2147483648" is read and "2147483648" gives
  // the fallback.
  if (value > (negative ? 2147483648ull : 2147483647ull)) return fallback;
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

std::string Trim(std::string_view text) { return std::string(TrimBlanks(text)); }

}  // namespace tessaly
