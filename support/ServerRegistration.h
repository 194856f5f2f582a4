// Registering and unregistering COM servers: DLLs through their DllRegisterServer export, programs
// through "/REGSERVER", and type libraries.
//
// On the host a module is a host shared object with the export; a Windows (PE) module cannot be
// loaded and fails as a missing library would, except that a Windows program (".exe") is still
// started with "/REGSERVER" (through wine, where the machine has it), as Windows does for a program
// without the export. Type libraries are not registrable on the host.
#pragma once

#include <string_view>

namespace tessaly {

bool RegisterServer(std::string_view file);
bool UnregisterServer(std::string_view file);

}  // namespace tessaly
