// Overwriting key material so that it does not outlive its use.
//
// A plain memset of memory that is never read again is a dead store the optimiser may remove;
// SecureWipe is guaranteed to write every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tessaly {

// Fills `size` bytes at `data` with `fill`, and the stores are kept.
void SecureWipe(void* data, size_t size, uint8_t fill = 0);

// Wipes one object when the scope ends, on every path out of it (returns and exceptions alike).
class ScopedWipe {
 public:
  template <typename T>
  explicit ScopedWipe(T& object, uint8_t fill = 0) : data_(&object), size_(sizeof(T)), fill_(fill) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain records can be wiped");
  }
  ~ScopedWipe() { SecureWipe(data_, size_, fill_); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  void* data_;
  size_t size_;
  uint8_t fill_;
};

}  // namespace tessaly
