#include "engine/EngineResources.h"

#include <iterator>
#include <mutex>
#include <string>

#include "platform/Codepage.h"
#include "platform/EmbeddedFile.h"
#include "platform/Threading.h"
#include "support/Inflate.h"

// Each resource lies in the read-only data between two symbols (platform/EmbeddedFile.h). The
// paths are given by the build (TESSALY_UNPACK_FILE, TESSALY_MAINICON_FILE). The unpacker's file is
// a raw deflate stream of the library.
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

enum class Storage { kPlain, kDeflated };

struct EmbeddedResource {
  std::string_view name;
  uint32_t type;
  const char* begin;
  const char* end;
  Storage storage;
};

const EmbeddedResource kResources[] = {
    {"UNPACK", kRcDataResource, tessaly_resource_unpack_begin, tessaly_resource_unpack_end,
     Storage::kDeflated},
    {"MAINICON", kGroupIconResource, tessaly_resource_mainicon_begin,
     tessaly_resource_mainicon_end, Storage::kPlain},
};

// No resource the engine carries decodes to more than this; a larger result is a broken build.
constexpr size_t kLargestInflatedResource = size_t{16} << 20;

std::string_view StoredBytes(const EmbeddedResource& resource) {
  return std::string_view(resource.begin, static_cast<size_t>(resource.end - resource.begin));
}

// A deflated resource is decoded at its first lookup and kept for the rest of the run, so that
// every lookup answers the same view.
std::optional<std::string_view> InflatedBytes(const EmbeddedResource& resource) {
  static host::Mutex mutex;
  static std::optional<std::string> inflated[std::size(kResources)];
  const auto index = static_cast<size_t>(&resource - kResources);
  const std::lock_guard lock(mutex);
  if (!inflated[index]) {
    inflated[index] = InflateRaw(StoredBytes(resource), kLargestInflatedResource);
    if (!inflated[index]) return std::nullopt;
  }
  return std::string_view(*inflated[index]);
}

}  // namespace

std::optional<std::string_view> FindEngineResource(std::string_view name, uint32_t type) {
  for (const EmbeddedResource& resource : kResources) {
    if (resource.type == type && host::AnsiSameText(resource.name, name)) {
      if (resource.storage == Storage::kDeflated) return InflatedBytes(resource);
      return StoredBytes(resource);
    }
  }
  return std::nullopt;
}

}  // namespace tessaly
