// Folder and file operations the engine's subsystems share, on Windows paths of the machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

// True when the path exists and is a folder.
bool DirExists(std::string_view path);

// Creates the folder and its missing parents: one trailing backslash dropped; a path of fewer than
// 3 characters ("C:") is never created; the parent (the text before the last backslash) is made
// first. True when the folder exists afterwards.
bool ForceDirectories(std::string_view path);

// The 8.3 form of an existing path, or the path unchanged.
std::string ShortPath(std::string_view path);

// The file's size as a folder search reports it; -1 when nothing is found.
int64_t FileSize(std::string_view path);

// Clears the file's attributes (read-only above all), then deletes it.
bool DeleteFileForced(std::string_view path);

// Deletes every file below `folder` (read-only ones after clearing that attribute) and every
// sub-folder; with `removeFolder`, and when everything inside was deleted, the folder itself too.
// True only when every deletion succeeded. A bare drive ("C:", "C:\") or an empty path is refused
// whole: nothing is deleted and the answer is false. Symbolic links are deleted as themselves and
// never followed: a link below `folder` is removed and its target left alone; a `folder` that is
// itself a link is removed as a link with `removeFolder`, and refused (false) without it.
bool DeleteDirectory(std::string_view folder, bool removeFolder);

// True when the folder holds nothing besides "." and "..", and when it cannot be searched at all
// (it is gone); with or without a trailing backslash.
bool FolderIsEmpty(std::string_view folder);

// The whole file as text; empty when it cannot be read.
std::string ReadFileText(std::string_view path);

}  // namespace tessaly
