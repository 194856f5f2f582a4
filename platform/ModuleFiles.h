// The files a plug-in finds for itself on the host: the folder it was loaded from, and names
// beside it.
//
// Self-contained: a plug-in compiles this host's implementation into itself, since it carries
// nothing else of the host layer.
#pragma once

#include <string>
#include <string_view>

namespace tessaly::host::module_files {

// The host folder of the loaded module (shared object or DLL) that holds `address`; "." when the
// system cannot tell.
std::string FolderOfModule(const void* address);

// The host path of `name` in the host folder `folder`. The name is written as the engine writes
// names (either slash separates folders); an absolute name stands for itself.
std::string PathInFolder(const std::string& folder, std::string name);

// The host path of the entry of `folder` whose name equals `name` without regard to ASCII case;
// empty when there is none or the folder cannot be read.
std::string FindIgnoringCase(const std::string& folder, std::string_view name);

}  // namespace tessaly::host::module_files
