#include "engine/EngineResources.h"

#include <iterator>

#include "platform/Codepage.h"
#include "platform/EmbeddedFile.h"

// Each resource lies in the read-only data between two symbols (platform/EmbeddedFile.h). The
// paths are given by the build (TESSALY_UNPACK_FILE, TESSALY_MAINICON_FILE).
TESSALY_EMBED(tessaly_resource_unpack, TESSALY_UNPACK_FILE);
TESSALY_EMBED(tessaly_resource_mainicon, TESSALY_MAINICON_FILE);

extern "C" {
extern const char tessaly_resource_unpack_begin[];
extern const char tessaly_resource_unpack_end[];
extern const char tessaly_resource_mainicon_begin[];
extern const char tessaly_resource_mainicon_end[];
}

namespace tessaly {

namespace {

struct EmbeddedResource {
  std::string_view name;
  uint32_t type;
  const char* begin;
  const char* end;
};

const EmbeddedResource kResources[] = {
    {"UNPACK", kRcDataResource, tessaly_resource_unpack_begin, tessaly_resource_unpack_end},
    {"MAINICON", kGroupIconResource, tessaly_resource_mainicon_begin,
     tessaly_resource_mainicon_end},
};

}  // namespace

std::optional<std::string_view> FindEngineResource(std::string_view name, uint32_t type) {
  for (const EmbeddedResource& resource : kResources) {
    if (resource.type == type && host::AnsiSameText(resource.name, name)) {
      return std::string_view(resource.begin, static_cast<size_t>(resource.end - resource.begin));
    }
  }
  return std::nullopt;
}

}  // namespace tessaly
