// Shell links (".lnk" files), written by ourselves in the shell link format: there is no shell on
// the host to ask for one.
//
// The link names its target twice, as Windows' own links do: as an item ID list (My Computer, the
// drive, then one file-system item per path component, each with its long name in Unicode) and as
// link info (the drive's volume and the local path). Windows and Wine resolve either. The texts
// (description, working folder, arguments, icon location) are stored as counted UTF-16 strings, so
// quotes, line breaks, "=" or ";" in them are data and never change the structure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

class TrkShellLink {
 public:
  std::string LinkFile;
  std::string Target;
  std::string Arguments;
  std::string WorkingDirectory;
  std::string Description;
  std::string IconLocation;
  uint8_t ShowCmd = 0;  // 0 normal, 1 minimised (without activation), 2 maximised
  uint16_t Hotkey = 0;  // virtual key in the low byte, modifiers in the high byte
  int32_t IconIndex = 0;

  // Writes the link to `linkFile` (a Windows path, whose folder must exist) through the atomic
  // file helper. Double quotes are dropped from every text but the arguments, as the shell's own
  // link object takes them. False when the target is not a drive path, a text is too long for the
  // format, or the file cannot be written.
  bool Save(std::string_view linkFile);
};

// The content Save writes for `link` as it stands (quotes already removed, target already a full
// drive path); empty when the link cannot be represented. The target's attributes, size and time go
// into the link when the target exists.
std::optional<std::string> ShellLinkBytes(const TrkShellLink& link);

}  // namespace tessaly
