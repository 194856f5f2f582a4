// Windows paths on the host.
//
// The engine sees Windows paths only ("C:\Program Files\App\app.exe"). They reach the host through
// the machine folder's drive links (dosdevices/c: -> ../drive_c, dosdevices/z: -> /), and each
// component is matched without regard to case: the exact name first, else the first directory entry
// equal under ANSI upper-casing. Names that do not exist yet keep the spelling they were given.
// A host path that comes from outside (the command line, the environment, the program's own path)
// means the same place under Z:.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::host {

// The host path (UTF-8) for a Windows path of the current machine, resolved component by component.
// Relative paths are taken against the process's current directory. Empty when the drive letter is
// not linked, or the path is not a drive path ("\\server\share" and the like).
std::optional<std::string> HostPath(std::string_view windowsPath);

// The Windows path for a host path: the drive whose link target contains it (the deepest one), else
// Z: for "/". Relative host paths are taken against the host's current directory first.
std::string WindowsPathFromHost(std::string_view hostPath);

// GetFullPathNameA: an absolute, normalised Windows path ("." and ".." removed, "/" taken as "\").
std::string FullPathName(std::string_view windowsPath);

// The process's current directory, a Windows path without a trailing backslash (except "C:\").
std::string CurrentDirectory();
bool SetCurrentDirectory(std::string_view windowsPath);

// GetShortPathNameA: the 8.3 form of an existing path, built as Wine builds short names; components
// that already are valid 8.3 names stay as they are. Empty when the path does not exist.
std::string ShortPathName(std::string_view windowsPath);

}  // namespace tessaly::host
