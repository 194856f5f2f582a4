/*
 * Reads and edits the text of wininit.ini. TextLines splits the text the way a text reader would,
 * and AddWinInitRenames rebuilds it with new entries in the [Rename] section.
 * AddWinInitRenamesToFile wraps that rebuild in a backup-and-restore file swap, and
 * ReadWinInitRenames parses the section back into target and source pairs.
 */
#include "support/WinInit.h"

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

// The text's lines as a text file reader sees them: ended by CR LF, LF or CR.
std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A CR LF pair ends one line, and a final line break adds no empty line. So "a\r\n\r\nb" gives
  // "a", "" and "b", and empty text gives no lines.
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return lines;
}

void AppendLines(std::string& text, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) text.append(line).append("\r\n");
}

// The ".bak" name of the file: its extension replaced (or added).
std::string BackupName(std::string_view path) {
  // The last dot, backslash or colon decides, and only a dot there marks an extension. So
  // C:\WINDOWS\WININIT.INI becomes C:\WINDOWS\WININIT.bak, while a dot inside a folder name is
  // left alone.
  const size_t dot = path.find_last_of(".\\:");
  const bool hasExtension = dot != std::string_view::npos && path[dot] == '.';
  return std::string(hasExtension ? path.substr(0, dot) : path) + ".bak";
}

}  // namespace

std::string AddWinInitRenames(std::string_view oldText, const std::vector<std::string>& entries) {
  std::string text;
  bool inRenameSection = false;
  bool inserted = false;
  for (const std::string& rawLine : TextLines(oldText)) {
    const std::string line = Trim(rawLine);
    // The flag is set only after the [Rename] line itself has been written. So the entries go
    // before the first empty line after it, even when other sections come in between.
    if (inRenameSection && !inserted && line.empty()) {
      AppendLines(text, entries);
      inserted = true;
    }
    text.append(line).append("\r\n");
    if (!inRenameSection && host::AnsiSameText(line, "[Rename]")) inRenameSection = true;
  }
  // When no empty line follows the section, or there is no section at all, the entries come last.
  if (!inRenameSection) text.append("[Rename]\r\n");
  if (!inserted) AppendLines(text, entries);
  return text;
}

bool AddWinInitRenamesToFile(std::string_view path, const std::vector<std::string>& entries) {
  const std::string backup = BackupName(path);
  // A backup left from before is deleted first. If it cannot be deleted, nothing is touched and
  // the answer is false.
  if (host::FileExists(backup) && !host::DeleteFile(backup)) return false;
  std::string oldText;
  const bool hadFile = host::FileExists(path);
  if (hadFile) {
    if (!host::MoveFile(path, backup)) return false;
    auto old = host::ReadWholeFile(backup);
    // If the moved file cannot be read, it is moved back under its own name so the original stays
    // in place.
    if (!old) {
      host::MoveFile(backup, path);
      return false;
    }
    oldText = std::move(*old);
  }
  // When the file did not exist, the old text is empty, so the new file holds only a [Rename] line
  // and the entries.
  if (!host::WriteWholeFile(path, AddWinInitRenames(oldText, entries))) {
    host::DeleteFile(path);
    if (hadFile) host::MoveFile(backup, path);
    return false;
  }
  if (hadFile) host::DeleteFile(backup);
  return true;
}

bool WinInitRename::IsDeletion() const { return host::AnsiSameText(target, "NUL"); }

std::vector<WinInitRename> ReadWinInitRenames(std::string_view text) {
  std::vector<WinInitRename> renames;
  bool inRenameSection = false;
  for (const std::string& rawLine : TextLines(text)) {
    const std::string line = Trim(rawLine);
    if (!line.empty() && line[0] == '[') {
      inRenameSection = host::AnsiSameText(line, "[Rename]");
      continue;
    }
    // Any line starting with "[" switches sections, so every [Rename] section in the text is read,
    // not just the first.
    if (!inRenameSection || line.empty() || line[0] == ';') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The line is split at the first "=", so everything after it, including any further "=",
    // belongs to the source.
    renames.push_back({Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))});
  }
  return renames;
}

}  // namespace tessaly
