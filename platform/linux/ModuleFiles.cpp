/*
 * Finds files beside loaded modules. FolderOfModule asks dladdr which loaded object holds an
 * address and returns its folder, or "." when none is known. PathInFolder turns backslashes into
 * slashes and joins relative names to the folder. FindIgnoringCase returns the full path of the
 * first entry in the folder matching case-insensitively, or an empty string.
 */
#include "platform/ModuleFiles.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>

namespace tessaly::host::module_files {

std::string FolderOfModule(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  // "/opt/x/lib.so" gives "/opt/x"; a bare "lib.so" gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string PathInFolder(const std::string& folder, std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (!name.empty() && name[0] == '/') return name;
  return folder + "/" + name;
}

std::string FindIgnoringCase(const std::string& folder, std::string_view name) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return {};
  const std::string wanted(name);
  std::string found;
  while (const dirent* entry = ::readdir(directory)) {
    if (::strcasecmp(entry->d_name, wanted.c_str()) == 0) {
      found = folder + "/" + entry->d_name;
      break;
    }
  }
  ::closedir(directory);
  return found;
}

}  // namespace tessaly::host::module_files
