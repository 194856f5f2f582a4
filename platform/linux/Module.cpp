/*
 * Loads modules by Windows file name. A name without a folder that matches a built-in system
 * module returns the address of that module's map entry as its handle. Any other name is mapped to
 * a host path and opened with dlopen, unless the file starts with "MZ". GetProcAddress and
 * FreeLibrary tell the two kinds apart by looking the handle up among the entries.
 * RegisterSystemExport adds exports to a table guarded by one mutex. Module frees its handle on
 * destruction and on move-assignment.
 */
#include "platform/Module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Abi.h"
#include "platform/Codepage.h"
#include "platform/HostFile.h"
#include "platform/Path.h"
#include "platform/Window.h"

namespace tessaly::host {

namespace {

struct SystemModule {
  std::map<std::string, void*> exports;  // by exact export name, as GetProcAddress matches
};

// Wraps the bool result as a 32-bit int with the Windows calling convention, so it can stand in as
// an export.
int32_t TESSALY_CALL User32SetLayeredWindowAttributes(WindowHandle window, uint32_t colorKey,
                                                      uint8_t alpha, uint32_t flags) {
  return SetLayeredWindowAttributes(window, colorKey, alpha, flags) ? 1 : 0;
}

struct SystemModules {
  std::mutex mutex;
  std::map<std::string, SystemModule> modules;  // by upper-case name without ".DLL"

  SystemModules() {
    modules["USER32"].exports["SetLayeredWindowAttributes"] =
        reinterpret_cast<void*>(&User32SetLayeredWindowAttributes);
  }
};

SystemModules& Systems() {
  static SystemModules systems;
  return systems;
}

// "user32.dll", "USER32" -> "USER32"; empty for names with a folder.
std::string SystemModuleKey(std::string_view fileName) {
  if (fileName.find_first_of("\\/:") != std::string_view::npos) return {};
  std::string key = AnsiUpper(fileName);
  // The size check keeps a bare ".DLL" as it is, rather than leaving an empty key.
  if (key.size() > 4 && key.ends_with(".DLL")) key.resize(key.size() - 4);
  return key;
}

// The handle of a system module is the address of its entry, which the map keeps in place.
const SystemModule* SystemModuleOf(ModuleHandle module) {
  SystemModules& systems = Systems();
  std::lock_guard lock(systems.mutex);
  for (const auto& [name, entry] : systems.modules) {
    if (reinterpret_cast<ModuleHandle>(&entry) == module) return &entry;
  }
  return nullptr;
}

bool IsWindowsExecutable(const std::string& hostPath) {
  // Windows executables begin with "MZ", and dlopen cannot load them, so such files give no
  // handle.
  const std::optional<std::string> head = ReadHostFile(hostPath, 2);
  return head && *head == "MZ";
}

}  // namespace

ModuleHandle LoadLibrary(std::string_view fileName) {
  if (fileName.empty()) return 0;
  if (const std::string key = SystemModuleKey(fileName); !key.empty()) {
    SystemModules& systems = Systems();
    std::lock_guard lock(systems.mutex);
    if (const auto found = systems.modules.find(key); found != systems.modules.end()) {
      return reinterpret_cast<ModuleHandle>(&found->second);
    }
  }
  const std::optional<std::string> hostPath = HostPath(fileName);
  if (!hostPath || IsWindowsExecutable(*hostPath)) return 0;
  // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here and not at a later
  // call; RTLD_LOCAL keeps the library's symbols out of the global namespace.
  void* handle = dlopen(hostPath->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) dlerror();  // forget the message: a failed load says nothing
  return reinterpret_cast<ModuleHandle>(handle);
}

void* GetProcAddress(ModuleHandle module, std::string_view exportName) {
  if (!module || exportName.empty()) return nullptr;
  // System handles are entry addresses, not dlopen handles, so they are matched before dlsym can
  // see them.
  if (const SystemModule* system = SystemModuleOf(module)) {
    SystemModules& systems = Systems();
    std::lock_guard lock(systems.mutex);
    const auto found = system->exports.find(std::string(exportName));
    return found == system->exports.end() ? nullptr : found->second;
  }
  void* address = dlsym(reinterpret_cast<void*>(module), std::string(exportName).c_str());
  if (!address) dlerror();
  return address;
}

bool FreeLibrary(ModuleHandle module) {
  if (!module) return false;
  // A system module is never unloaded; freeing it always succeeds.
  if (SystemModuleOf(module)) return true;
  return dlclose(reinterpret_cast<void*>(module)) == 0;
}

ModuleHandle ProcessModule() {
  // dlopen(nullptr) gives the main program; it is opened only once.
  static void* const self = dlopen(nullptr, RTLD_NOW);
  return reinterpret_cast<ModuleHandle>(self);
}

void RegisterSystemExport(std::string_view moduleName, std::string_view exportName, void* address) {
  const std::string key = SystemModuleKey(moduleName);
  if (key.empty() || exportName.empty()) return;
  SystemModules& systems = Systems();
  std::lock_guard lock(systems.mutex);
  // Creates the module entry if it is missing and replaces an existing export. Handles of existing
  // entries stay valid, because std::map does not move its nodes.
  systems.modules[key].exports[std::string(exportName)] = address;
}

std::optional<Module> Module::Load(std::string_view fileName) {
  const ModuleHandle handle = LoadLibrary(fileName);
  if (!handle) return std::nullopt;
  return Module(handle);
}

// The source is left holding 0, so its destructor frees nothing.
Module::Module(Module&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    if (handle_) FreeLibrary(handle_);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

Module::~Module() {
  if (handle_) FreeLibrary(handle_);
}

// The caller now owns the handle and must free it.
ModuleHandle Module::Release() { return std::exchange(handle_, 0); }

}  // namespace tessaly::host
