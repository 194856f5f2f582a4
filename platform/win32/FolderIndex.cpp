#include "platform/FolderIndex.h"

#include "platform/Codepage.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// On Windows the file system itself matches names without regard to case, so no index is kept:
// a lookup asks the system for the entry, and the layer's changes have nothing to update.
namespace tessaly::host::FolderIndex {

std::optional<std::string> HostNameToAnsi(std::string_view hostName) {
  const std::u16string wide = Utf8ToUtf16(hostName);
  const std::string ansi = Utf16ToAnsi(wide);
  if (AnsiToUtf16(ansi) != wide) return std::nullopt;  // the code page cannot spell it
  return ansi;
}

std::vector<std::pair<std::string, std::string>> ReadFolder(const std::string& hostFolder) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::u16string pattern = Utf8ToUtf16(hostFolder);
  if (!pattern.empty() && pattern.back() != u'\\' && pattern.back() != u'/') pattern += u'\\';
  pattern += u'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::u16string_view name(reinterpret_cast<const char16_t*>(found.cFileName));
    if (name == u"." || name == u"..") continue;
    const std::string hostName = Utf16ToUtf8(name);
    if (std::optional<std::string> ansi = HostNameToAnsi(hostName)) entries.emplace_back(hostName, *ansi);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

std::optional<std::string> Find(const std::string& hostFolder, std::string_view upperAnsiName) {
  std::string path = hostFolder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += upperAnsiName;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return std::string(found.cFileName);
}

std::optional<std::string> Find(const std::string& hostFolder, const struct stat&, std::string_view upperAnsiName) {
  return Find(hostFolder, upperAnsiName);
}

void NoteAdded(const std::string&) {}
void NoteRemoved(const std::string&) {}
void Clear() {}

}  // namespace tessaly::host::FolderIndex
