#include "platform/ProgramResource.h"

#include "platform/win32/WindowsApi.h"

#include <string>

namespace tessaly::host {

std::optional<std::string_view> FindProgramResource(std::string_view name, uint32_t type) {
  const std::string resourceName(name);
  // A resource type is a number that stands where a name could (MAKEINTRESOURCE).
  const auto typeId = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(type));
  const HRSRC resource = FindResourceA(nullptr, resourceName.c_str(), typeId);
  if (resource == nullptr) return std::nullopt;
  const HGLOBAL loaded = LoadResource(nullptr, resource);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return std::nullopt;
  return std::string_view(static_cast<const char*>(bytes), SizeofResource(nullptr, resource));
}

}  // namespace tessaly::host
