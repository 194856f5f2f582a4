#include "platform/Module.h"

#include <string>
#include <utility>

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// Modules on Windows: LoadLibraryExA, GetProcAddress and FreeLibrary themselves. A module named
// with its folder is loaded from there, with the libraries it needs searched beside it; a bare
// name is searched by the system's rules (system modules first, as they are known DLLs).
namespace tessaly::host {

namespace {

bool HasFolder(const std::string& name) { return name.find_first_of("\\/") != std::string::npos; }

}  // namespace

ModuleHandle LoadLibrary(std::string_view fileName) {
  const std::string name(fileName);
  if (name.empty()) return 0;
  // No box for a missing or broken library: the caller's own failure path follows.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = LoadLibraryExA(name.c_str(), nullptr, HasFolder(name) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  SetErrorMode(previous);
  return reinterpret_cast<ModuleHandle>(module);
}

void* GetProcAddress(ModuleHandle module, std::string_view exportName) {
  if (module == 0) return nullptr;
  const std::string name(exportName);
  return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(module), name.c_str()));
}

bool FreeLibrary(ModuleHandle module) {
  return module != 0 && ::FreeLibrary(reinterpret_cast<HMODULE>(module)) != FALSE;
}

ModuleHandle ProcessModule() { return reinterpret_cast<ModuleHandle>(GetModuleHandleA(nullptr)); }

// The system modules are Windows' own, with every export they have: nothing is added to them.
void RegisterSystemExport(std::string_view, std::string_view, void*) {}

std::optional<Module> Module::Load(std::string_view fileName) {
  const ModuleHandle handle = LoadLibrary(fileName);
  if (!handle) return std::nullopt;
  return Module(handle);
}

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

ModuleHandle Module::Release() { return std::exchange(handle_, 0); }

}  // namespace tessaly::host
