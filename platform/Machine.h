// The machine folder: the "computer" that Tessaly installs onto.
//
// A machine folder is laid out like a Wine prefix: drive_c/ is drive C:, dosdevices/ holds the
// drive links (c: -> ../drive_c, z: -> /, further letters as the links say), and system.reg
// (HKLM), user.reg (HKCU) and userdef.reg (HKU\.Default) hold the registry in Wine's text format.
// Everything the engine observes of "Windows" comes from here, so a test sets up a machine and sees
// the engine react.
//
// The folder is chosen by WINEPREFIX, else $XDG_DATA_HOME/tessaly/machine, else
// ~/.local/share/tessaly/machine. A missing folder becomes a fresh Windows XP SP3 machine on first
// use; Wine completes such a machine when it first starts in it and keeps what we wrote. While a
// wineserver runs for the folder the machine is refused, because the server would overwrite the
// registry files.
#pragma once

#include <string>
#include <string_view>

#include "platform/Result.h"

namespace tessaly::host {

// The folder WINEPREFIX (or its default) names, as an absolute host path without a trailing "/".
std::string DefaultMachineFolder();

// An absolute host path without "." and ".." names, doubled slashes or a trailing "/" ("/" stays);
// ".." above the root stays at the root. Only the text is looked at: links are not followed.
std::string NormalHostPath(std::string_view absolutePath);

// Opens the machine folder of this process: creates a fresh machine (folders and registry, see
// FreshMachine.h) when the folder is missing or empty, refuses a folder that a running wineserver holds, and prepares the drive links. The
// registry files load on first use; the machine's ANSI code page is read at once. Every other host call works on the machine opened here; calling
// it again with another folder closes the first machine (flushing its registry) and opens the other.
Status OpenMachine(std::string_view hostFolder);
Status OpenDefaultMachine();  // OpenMachine(DefaultMachineFolder())
bool IsMachineOpen();
// Writes pending registry changes and forgets the machine; the failure says which registry file could
// not be written. A machine still open when the program ends is closed then.
Status CloseMachine();

// The open machine's folder (host path) and the host folder a drive letter links to ("" when the
// letter is not linked).
const std::string& MachineFolder();
std::string DriveTarget(char driveLetter);

// Checks a folder for a wineserver that holds it: the server's lock file, found as Wine finds it,
// write-locked by a live process. The message names the folder and the server's pid.
Status CheckNoWineServer(std::string_view hostFolder);

}  // namespace tessaly::host
