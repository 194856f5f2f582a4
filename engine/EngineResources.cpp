#include "engine/EngineResources.h"

#include <iterator>

#include "platform/Codepage.h"

// Each resource lies in the read-only data between two symbols. The paths are string literals
// given by the build (TESSALY_UNPACK_FILE, TESSALY_MAINICON_FILE); the build also makes this file
// depend on them, so a changed unpacker is linked in again.
#define TESSALY_EMBED(symbol, file)                      \
  asm(".section .rodata\n"                               \
      ".balign 16\n"                                     \
      ".global " #symbol "_begin\n"                      \
      ".hidden " #symbol "_begin\n" #symbol "_begin:\n"  \
      ".incbin \"" file "\"\n"                           \
      ".global " #symbol "_end\n"                        \
      ".hidden " #symbol "_end\n" #symbol "_end:\n"      \
      ".previous\n")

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
