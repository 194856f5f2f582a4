#include "packages/SecureWipe.h"

#include <cstring>

namespace tessaly {

void SecureWipe(void* data, size_t size, uint8_t fill) {
  if (size == 0) return;
  std::memset(data, fill, size);
  // The empty assembly statement claims to read the memory, so the stores above are not dead.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace tessaly
