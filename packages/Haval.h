// HAVAL with five passes and a 256-bit digest (Zheng, Pieprzyk and Seberry), finished the way the
// installer builder finishes it.
//
// The builder marks the end of the message with the byte 0x80 where the published algorithm writes
// 0x01, and when exactly 118 bytes are waiting it writes no marker at all: the trailer's first byte
// lands on the marker's place. Every digest the builder stores (key digests, the password check) is
// made this way, so kInstaller is the default; kPublished exists to check the compression function
// against other implementations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessaly {

inline constexpr size_t kHavalBlockSize = 128;
inline constexpr size_t kHavalDigestSize = 32;
using HavalDigest = std::array<uint8_t, kHavalDigestSize>;

enum class HavalPadding {
  kInstaller,  // 0x80 at the fill position, overwritten by the trailer when 118 bytes wait
  kPublished,  // 0x01 at the fill position, and a block of its own when 118 or more bytes wait
};

// A running hash. Plain data; HavalFinal zeroes it, and so does its destructor.
struct HavalContext {
  uint32_t digestBits = 0;    // always 256
  uint32_t bitCountLow = 0;   // message length in bits, low word
  uint32_t bitCountHigh = 0;  // and high word
  uint32_t fillCount = 0;     // bytes waiting in `buffer` (0 ... 127); the rest of it is zero
  std::array<uint32_t, 8> chain{};
  std::array<uint8_t, kHavalBlockSize> buffer{};

  HavalContext() = default;
  HavalContext(const HavalContext&) = delete;
  HavalContext& operator=(const HavalContext&) = delete;
  ~HavalContext();
};

void HavalInit(HavalContext& context);
void HavalUpdate(HavalContext& context, const void* data, size_t size);
// Writes the digest (the chaining value, eight words little-endian) and zeroes the context.
void HavalFinal(HavalContext& context, std::span<uint8_t, kHavalDigestSize> digest,
                HavalPadding padding = HavalPadding::kInstaller);

// The 5-pass compression of one 128-byte block into the chaining value.
void HavalCompress(std::array<uint32_t, 8>& chain, const uint8_t* block);

// Init, one update, final.
HavalDigest HavalHash(const void* data, size_t size);
HavalDigest HavalHash(std::string_view bytes);
// The digest of the text's bytes as 64 upper-case hexadecimal digits, first byte first.
std::string HavalHashHex(std::string_view text);

}  // namespace tessaly
