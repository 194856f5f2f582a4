// The raw deflate decoder: it reads the resources the engine carries, which come from the build, but
// a damaged setup program hands it whatever its bytes have become.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/Inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)tessaly::InflateRaw(std::string_view(reinterpret_cast<const char*>(data), size), 1 << 20);
  return 0;
}
