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
// Relative paths are taken against the engine's current directory; "\\?\C:\..." and "\??\C:\..."
// mean "C:\...". A name that does not exist in any case may still be a short name (see
// ShortName.h) of an entry. Empty when the drive letter is not linked, or the path is not a drive
// path ("\\server\share" and the like).
//
// The exact spelling costs one stat; only a name that does not exist as written makes the folder
// be read, and the folder's index is then kept for the next names (see linux/FolderIndex.h).
std::optional<std::string> HostPath(std::string_view windowsPath);

// HostPath of a folder, ending in the host's separator, as the unpacker library takes folders.
std::optional<std::string> HostFolderPath(std::string_view windowsFolder);
// The Windows folder, ending in a backslash, of a host folder as the unpacker library names it
// (with or without the host's separator at its end).
std::string WindowsFolderFromHost(std::string_view hostFolder);

// Tells the layer that the entry at `hostPath` was created by code outside it (the unpacker library
// writes its files itself), so that what the layer knows of the folder takes the new name instead
// of reading the whole folder again for the next one.
void NoteCreatedOutsideLayer(const std::string& hostPath);

// A host path with every symbolic link, "." and ".." resolved (realpath); empty when it does not
// exist. Guards that protect a folder compare these, so that a link to the folder is recognised.
std::string CanonicalHostPath(const std::string& hostPath);
// The same for the host path of a Windows path.
std::string ResolvedHostPath(std::string_view windowsPath);

// Whether the Windows folder `folder` is `path` or holds it at any depth, both resolved
// (ResolvedHostPath), so that a link to it or a spelling through another drive is recognised.
// False when either does not exist.
bool FolderHolds(std::string_view folder, std::string_view path);
// Whether the Windows folder `folder` is or holds the machine itself: its folder or its drive links.
bool FolderHoldsMachine(std::string_view folder);

// The Windows path for a host path: the drive whose link target contains it (the deepest one), else
// Z: for "/". Relative host paths are taken against the host's current directory first.
std::string WindowsPathFromHost(std::string_view hostPath);

// A path that comes from outside the machine, as ANSI text (the command line, a file the user
// names): a host path ("/tmp/x") means the same place under Z:, anything else is a Windows path made
// absolute against the current directory (FullPathName). Empty for an empty path.
std::string PathFromOutside(std::string_view ansiPath);

// The environment variable through which the setup program's loader names the file it was started
// from: an optimised setup program carries the engine deflated and runs it from memory, where the
// system can no longer tell the engine its file.
inline constexpr const char* kSetupProgramVariable = "TESSALY_SETUP_PROGRAM";

// The running program's Windows path: the file kSetupProgramVariable names when it is set, else
// its host file as the system tells it, else `argument0` (the name the program was started with),
// seen as WindowsPathFromHost sees a host path.
std::string RunningProgramPath(std::string_view argument0);

// GetFullPathNameA: an absolute, normalised Windows path: "/" taken as "\", doubled separators
// merged, "." and ".." removed (".." never climbs above the root), one trailing dot dropped from
// each folder name and trailing dots and spaces from the last name; a trailing backslash stays.
// "D:name" is relative to the current directory when that is on D:, else to D:'s root. Paths that
// begin with "\\?\" are taken as they are. Empty for an empty path.
std::string FullPathName(std::string_view windowsPath);

// The engine's current directory, a Windows path without a trailing backslash (except "C:\"). Until
// SetCurrentDirectory chooses one on the open machine, it is the host's current directory seen
// through the machine's drives. SetCurrentDirectory fails for a path that is not a folder.
std::string CurrentDirectory();
bool SetCurrentDirectory(std::string_view windowsPath);

// GetShortPathNameA: the 8.3 form of an existing path, with short names made as ShortName.h
// describes; names that already are valid 8.3 names stay as they were written. Empty when the path
// does not exist.
std::string ShortPathName(std::string_view windowsPath);

}  // namespace tessaly::host
