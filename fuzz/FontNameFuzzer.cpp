// The font name reader: the builder reads the name table of every TrueType and OpenType font a
// project ships, and those files come from outside the project.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "authoring/FontName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessaly::MemoryByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)tessaly::builder::ReadFontFullName(source);
  return 0;
}
