// What resolving a Windows path learned of the host entry, for the layer's own file functions.
//
// Resolution has to ask the host whether the entry exists (that is how the exact spelling wins);
// handing that answer on saves the file functions asking again, which per file of a large
// installation is most of the layer's cost.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::host {

struct HostEntry {
  std::string path;           // the host path (UTF-8); a new name keeps the spelling it was given
  bool exists = false;        // lstat found the entry, as `linkInfo` says
  struct stat linkInfo {};    // the entry itself: a symbolic link is not followed
};

// HostPath with the entry's lstat; empty where HostPath is.
std::optional<HostEntry> ResolveHostEntry(std::string_view windowsPath);

}  // namespace tessaly::host
