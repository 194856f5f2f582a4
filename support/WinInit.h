// "wininit.ini", through which Windows 95/98/Me replaces and deletes files at the next restart.
//
// Its "[Rename]" section holds lines "target=source" (the source is renamed to the target) and
// "NUL=file" (the file is deleted), in short (8.3) paths; Windows processes them once while it
// starts and then removes the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// The new text of "wininit.ini" with `entries` added to its "[Rename]" section. Every line of the old
// text is kept, trimmed; the entries go after the "[Rename]" line (found without regard to case)
// before the first empty line that follows it, or after the last line when none follows. Without a
// "[Rename]" line, the section and the entries are appended. Lines end in CR LF.
std::string AddWinInitRenames(std::string_view oldText, const std::vector<std::string>& entries);

// Adds `entries` to the "[Rename]" section of the file `path`, keeping its other lines: the old file
// is renamed to its ".bak" name, the new one written, and the backup deleted. When the new file
// cannot be written the old one is put back and the answer is false.
bool AddWinInitRenamesToFile(std::string_view path, const std::vector<std::string>& entries);

// One line "target=source" of the "[Rename]" section; the target "NUL" deletes the source.
struct WinInitRename {
  std::string target;
  std::string source;
  bool IsDeletion() const;
};

// The operations of every "[Rename]" section of the text, in file order, as Windows reads them at
// the restart: the section (found without regard to case) runs to the next line starting with "[";
// names and paths are trimmed; empty lines, comments (";") and lines without "=" are skipped.
std::vector<WinInitRename> ReadWinInitRenames(std::string_view text);

}  // namespace tessaly
