// Modules: LoadLibraryA, GetProcAddress and FreeLibrary over host shared objects.
//
// A module is named by its Windows path, whatever its file name ("unpack.dll", a plug-in's
// "*.dll"); the file is a host shared object (ELF). A Windows (PE) file cannot run on the host:
// loading it fails exactly as a missing library does, and nothing is printed either way, so the
// caller's own failure path follows. A name without a folder is first looked up among the system
// modules the layer provides itself ("user32.dll", with or without ".dll"), then taken against the
// current directory.
#pragma once

#include <optional>
#include <string_view>

#include "platform/Handles.h"

namespace tessaly::host {

// LoadLibraryA: the module's handle, 0 on failure. Loading a module twice gives the same handle;
// each load needs its own FreeLibrary.
ModuleHandle LoadLibrary(std::string_view fileName);
// GetProcAddress by export name; null when the module has no such export.
void* GetProcAddress(ModuleHandle module, std::string_view exportName);
bool FreeLibrary(ModuleHandle module);
// GetModuleHandle(NULL): the running program itself.
ModuleHandle ProcessModule();

// Adds an export to a system module the layer provides (created on first use), so that the
// engine's late-bound calls of system functions find a host implementation.
void RegisterSystemExport(std::string_view moduleName, std::string_view exportName, void* address);

// A loaded module that is freed when the object goes.
class Module {
 public:
  static std::optional<Module> Load(std::string_view fileName);

  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  ModuleHandle handle() const { return handle_; }
  void* Symbol(std::string_view exportName) const { return GetProcAddress(handle_, exportName); }
  // The export as a function pointer of type F (for example `int TESSALY_CALL (*)(void*)`).
  template <typename F>
  F Function(std::string_view exportName) const {
    return reinterpret_cast<F>(Symbol(exportName));
  }
  // Gives up ownership: the module stays loaded and the caller frees the handle.
  ModuleHandle Release();

 private:
  explicit Module(ModuleHandle handle) : handle_(handle) {}
  ModuleHandle handle_ = 0;
};

}  // namespace tessaly::host
