// libFuzzer target for the font name reader, which reads fonts from outside the project.
// Build: clang++ -std=c++20 -g -fsanitize=fuzzer,address -I. fuzz/FontNameFuzzer.cpp
// packages/builder/FontName.cpp support/PEVersion.cpp platform/Codepage.cpp -o font-name-fuzzer
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "packages/builder/FontName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessaly::MemoryByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)tessaly::builder::ReadFontRegistryName(source);
  return 0;
}
