// The engine's resources on a host whose programs carry a resource section (Windows): the
// program's own resources, placed by its resource script. The unpacker library is stored as it is
// there, since the setup program deflates the whole engine around it.
#include "engine/EngineResources.h"

#include "platform/ProgramResource.h"

namespace tessaly {

std::optional<std::string_view> FindEngineResource(std::string_view name, uint32_t type) {
  return host::FindProgramResource(name, type);
}

}  // namespace tessaly
