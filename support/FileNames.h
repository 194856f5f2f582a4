// Windows path names as text: trailing backslashes, folder, name and extension parts.
//
// Pure text operations; nothing here looks at the machine. Folder parts keep their trailing
// backslash (or the colon of a bare drive), as the engine's folder texts do.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

// Appends "\" unless the path is empty or already ends with one. A backslash byte that is the
// second half of a double-byte character (in the machine's code page) is no backslash.
std::string AddBackslash(std::string_view path);
// Drops one trailing "\", a character of its own as for AddBackslash.
std::string RemoveBackslash(std::string_view path);

// The folder part up to and including the last "\" or ":" ("C:\App\a.exe" -> "C:\App\").
std::string ExtractFilePath(std::string_view path);
// The part after the last "\" or ":".
std::string ExtractFileName(std::string_view path);
// The extension with its dot (".exe"), empty when the name has none.
std::string ExtractFileExt(std::string_view path);
// The path with its extension replaced by `extension` (added when it has none).
std::string ChangeFileExt(std::string_view path, std::string_view extension);

// A bare drive: a letter and a colon, with or without one trailing backslash ("C:", "c:\").
bool IsDriveRoot(std::string_view path);

// True when `name`, joined to a folder, names something inside that folder: not empty, no drive
// or other colon, no leading separator, and no ".." component (nor one Windows trims to it) ("\\" and "/" both separate).
bool StaysInsideFolder(std::string_view name);

// Whether the text holds "*" or "?".
bool HasWildcard(std::string_view text);
// The path with "." appended when its name part has no extension.
std::string WithExtensionDot(std::string_view path);
// Whether a file item's source `src` (unexpanded) takes the data file at the relative path
// `relative`, both compared with their extension dots: a name without wildcards takes that one
// file, a pattern the matching files of its folder and of the folders below it.
bool SourceMatches(std::string_view src, std::string_view relative);
// Whether Windows can create a file or folder of this name (one component, no folder): not empty,
// no control character and none of <>:"/\|?*, and no device name (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, with or without an extension).
bool IsWindowsFileName(std::string_view name);

}  // namespace tessaly
