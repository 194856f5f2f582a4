/*
 * Splits and tests Windows-style path text: the name starts after the last backslash or colon, and
 * the extension at the last dot within the name. The split helpers, backslash handling,
 * folder-confinement and device-name checks share these rules. SourceMatches builds on them to
 * compare a path with a source that may hold wildcards in its name.
 */
#include "support/FileNames.h"

#include <algorithm>
#include <string>

#include "platform/Codepage.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

// The index just after the folder part.
size_t NameStart(std::string_view path) {
  // Forward slashes are not separators here: for "C:\dir\a.txt" the name starts at index 7, and
  // for "C:a.txt" at 2.
  const size_t separator = path.find_last_of("\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

// The index of the extension's dot, or npos.
size_t ExtensionStart(std::string_view path) {
  const size_t dot = path.find_last_of('.');
  // A dot in the folder part is no extension, so "dir.x\file" has none.
  if (dot == std::string_view::npos || dot < NameStart(path)) return std::string_view::npos;
  return dot;
}

// "..", and the forms Windows trims to it (trailing dots and blanks are dropped from a name).
bool ClimbsUp(std::string_view component) {
  // For example "..", "..." and ".. " climb, while ". ." does not, as it does not begin with two
  // dots.
  return component.size() >= 2 &&
         component.find_first_not_of(". ") == std::string_view::npos &&
         component.find('.') != std::string_view::npos && component.substr(0, 2) == "..";
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when the last character (not merely the last byte) is a backslash: in a double-byte code
// page a backslash byte may be the second half of a character.
bool EndsWithBackslash(std::string_view path) {
  if (path.empty() || path.back() != '\\') return false;
  const host::AnsiCaseTables& table = host::CurrentAnsiCaseTables();
  size_t last = 0;
  for (size_t i = 0; i < path.size();) {
    last = i;
    // A lead byte takes the following byte as its second half, so a backslash right after a lead
    // byte never starts a character and the test fails.
    i += table.lead[static_cast<unsigned char>(path[i])] && i + 1 < path.size() ? 2 : 1;
  }
  return last == path.size() - 1;
}

}  // namespace

std::string AddBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && !EndsWithBackslash(result)) result.push_back('\\');
  return result;
}

std::string RemoveBackslash(std::string_view path) {
  if (EndsWithBackslash(path)) path.remove_suffix(1);
  return std::string(path);
}

std::string ExtractFilePath(std::string_view path) {
  return std::string(path.substr(0, NameStart(path)));
}

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

std::string ExtractFileExt(std::string_view path) {
  const size_t dot = ExtensionStart(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
  const size_t dot = ExtensionStart(path);
  // With no extension, dot is npos, so the whole path is kept and the new extension is appended.
  return std::string(path.substr(0, dot)) + std::string(extension);
}

bool IsDriveRoot(std::string_view path) {
  if (path.size() == 3 && path[2] == '\\') path.remove_suffix(1);
  return path.size() == 2 && IsLetter(path[0]) && path[1] == ':';
}

bool StaysInsideFolder(std::string_view name) {
  if (name.empty() || name.find(':') != std::string_view::npos) return false;
  if (name.front() == '\\' || name.front() == '/') return false;
  size_t start = 0;
  // Letting start reach the size tests the last component even when it is empty, and the walk ends
  // once start passes the size. For "a\..\b" the second component climbs, so the result is false.
  while (start <= name.size()) {
    const size_t end = std::min(name.find_first_of("\\/", start), name.size());
    if (ClimbsUp(name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

std::string WithExtensionDot(std::string_view path) {
  std::string result(path);
  if (ExtractFileExt(path).empty()) result += '.';
  return result;
}

bool SourceMatches(std::string_view src, std::string_view relative) {
  const std::string source = WithExtensionDot(src);
  const std::string path = WithExtensionDot(relative);
  const std::string sourceName = ExtractFileName(source);
  // Without a wildcard in the name, the whole paths compare case-insensitively. With one, the
  // path's folder only has to begin with the source's folder, so "docs\sub\a.txt" passes the
  // folder test for "docs\*.txt".
  if (!HasWildcard(sourceName)) return host::AnsiSameText(source, path);
  const std::string sourceFolder = ExtractFilePath(source);
  const std::string pathFolder = ExtractFilePath(path);
  return pathFolder.size() >= sourceFolder.size() &&
         host::AnsiSameText(std::string_view(pathFolder).substr(0, sourceFolder.size()), sourceFolder) &&
         WildcardMatch(ExtractFileName(path), sourceName, true);
}

bool IsWindowsFileName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  // A device name stays one with an extension, and with blanks before it ("NUL .txt").
  std::string_view stem = name.substr(0, std::min(name.find('.'), name.size()));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const auto same = [&](std::string_view device) {
    if (stem.size() != device.size()) return false;
    for (size_t i = 0; i < stem.size(); ++i) {
      const char c = stem[i] >= 'a' && stem[i] <= 'z' ? static_cast<char>(stem[i] - 'a' + 'A') : stem[i];
      if (c != device[i]) return false;
    }
    return true;
  };
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (same(device)) return false;
  }
  // Only digits 1 to 9 make COM and LPT device names, compared in ASCII upper case: "lpt3.log" is
  // rejected, while "COM0" is not.
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9' &&
      (same(std::string("COM") + stem[3]) || same(std::string("LPT") + stem[3]))) {
    return false;
  }
  return true;
}

}  // namespace tessaly
