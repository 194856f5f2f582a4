#include "platform/Machine.h"

#include <string>

#include "platform/Codepage.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// On Windows the machine is the computer the program runs on: there is no machine folder to open,
// no drive links to prepare and no wineserver to wait for. The calls keep their meaning as far as
// it exists: a machine is always open, and a drive letter "links" to its own root.
namespace tessaly::host {

namespace {
bool gOpen = false;
}  // namespace

std::string DefaultMachineFolder() { return {}; }

// Text normalisation of an absolute path, with either separator.
std::string NormalHostPath(std::string_view absolutePath) {
  std::string out;
  size_t i = 0;
  const bool drive = absolutePath.size() >= 2 && absolutePath[1] == ':';
  if (drive) {
    out.assign(absolutePath.substr(0, 2));
    i = 2;
  }
  const size_t rootEnd = out.size();
  std::string name;
  auto flush = [&]() {
    if (name == "..") {
      const size_t cut = out.find_last_of("\\/");
      out.resize(cut == std::string::npos || cut < rootEnd ? rootEnd : cut);
    } else if (!name.empty() && name != ".") {
      out += '\\';
      out += name;
    }
    name.clear();
  };
  for (; i < absolutePath.size(); ++i) {
    const char c = absolutePath[i];
    if (c == '\\' || c == '/') {
      flush();
    } else {
      name += c;
    }
  }
  flush();
  if (out.size() == rootEnd) out += '\\';
  return out;
}

Status OpenMachine(std::string_view hostFolder) {
  if (!hostFolder.empty()) {
    return Status::Failure("A machine folder has no meaning on Windows: the machine is this computer.");
  }
  SetAnsiCodePage(GetACP());
  gOpen = true;
  return Status::Ok();
}

Status OpenDefaultMachine() { return OpenMachine(DefaultMachineFolder()); }
bool IsMachineOpen() { return gOpen; }

Status CloseMachine() {
  gOpen = false;
  return Status::Ok();
}

const std::string& MachineFolder() {
  static const std::string none;
  return none;
}

std::string DriveTarget(char driveLetter) {
  const char root[] = {driveLetter, ':', '\\', '\0'};
  const UINT type = GetDriveTypeA(root);
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return {};
  return root;
}

// No wineserver holds the registry of a Windows machine: the system serialises its users.
Status CheckNoWineServer(std::string_view) { return Status::Ok(); }

}  // namespace tessaly::host
