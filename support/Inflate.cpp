/*
 * Decodes a raw deflate stream with the shared C decoder and copies its output into a std::string.
 */
#include "support/Inflate.h"

#include <cstdlib>
#include <memory>

#include "support/RawInflate.h"

namespace tessaly {

std::optional<std::string> InflateRaw(std::string_view deflated, size_t maxSize) {
  size_t size = 0;
  // The decoder's buffer is released with std::free when this pointer leaves scope; a null buffer
  // means the stream failed.
  const std::unique_ptr<unsigned char, decltype(&std::free)> bytes(
      tessaly_inflate_raw(reinterpret_cast<const unsigned char*>(deflated.data()), deflated.size(),
                          maxSize, &size),
      &std::free);
  if (!bytes) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes.get()), size);
}

}  // namespace tessaly
