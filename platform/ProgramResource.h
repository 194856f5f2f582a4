// The resources of the running program, on a host whose programs carry them in a resource section
// (Windows): FindResourceA, LoadResource, LockResource and SizeofResource. The build places them
// with a resource script (.rc) compiled by windres. On Linux the engine carries its resources in its
// read-only data instead (engine/EngineResources.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaly::host {

// The bytes of the running program's resource `name` (compared without regard to case) of `type`
// (RT_RCDATA 10, RT_GROUP_ICON 14, ...), which live as long as the program; nothing when it has
// none.
std::optional<std::string_view> FindProgramResource(std::string_view name, uint32_t type);

}  // namespace tessaly::host
