#include "packages/Haval.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "packages/SecureWipe.h"
#include "support/ByteOrder.h"

namespace tessaly {

namespace {

constexpr uint32_t kPasses = 5;
constexpr uint32_t kVersion = 1;
constexpr size_t kTrailerOffset = 118;  // version/passes/size, then the 64-bit bit count

// The first eight words of the fraction of pi.
constexpr std::array<uint32_t, 8> kInitialChain = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89,
};

// Message word order of each pass.
constexpr uint8_t kOrder[5][32] = {
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
    {5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1, 10, 4,  8,
     30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2, 25, 31, 27},
    {19, 9,  4, 20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
     31, 15, 7, 3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2},
    {24, 4,  0,  14, 2, 7,  28, 23, 26, 6,  30, 20, 18, 25, 19, 3,
     22, 11, 31, 21, 8, 27, 12, 9,  1,  29, 5,  15, 17, 10, 16, 13},
    {27, 3, 21, 26, 17, 11, 20, 29, 19, 0,  12, 7,  13, 8, 31, 10,
     5,  9, 14, 30, 18, 6,  28, 24, 2,  23, 16, 22, 4,  1, 25, 15},
};

// Round constants: the fraction of pi continued after the initial chaining value. Pass 1 has none.
constexpr uint32_t kConstants[5][32] = {
    {},
    {0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5,
     0xB5470917, 0x9216D5D9, 0x8979FB1B, 0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7,
     0xB8E1AFED, 0x6A267E96, 0xBA7C9045, 0xF12C7F99, 0x24A19947, 0xB3916CF7, 0x0801F2E2,
     0x858EFC16, 0x636920D8, 0x71574E69, 0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658,
     0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5},
    {0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918, 0xB8DB38EF, 0x8E79DCB0,
     0x603A180E, 0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60,
     0xE65525F3, 0xAA55AB94, 0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34,
     0x1141E8CE, 0xA15486AF, 0x7C72E993, 0xB3EE1411, 0x636FBC2A, 0x2BA9C55D, 0x741831F6,
     0xCE5C3E16, 0x9B87931E, 0xAFD6BA33, 0x6C24CF5C},
    {0x7A325381, 0x28958677, 0x3B8F4898, 0x6B4BB9AF, 0xC4BFE81B, 0x66282193, 0x61D809CC,
     0xFB21A991, 0x487CAC60, 0x5DEC8032, 0xEF845D5D, 0xE98575B1, 0xDC262302, 0xEB651B88,
     0x23893E81, 0xD396ACC5, 0x0F6D6FF3, 0x83F44239, 0x2E0B4482, 0xA4842004, 0x69C8F04A,
     0x9E1F9B5E, 0x21C66842, 0xF6E96C9A, 0x670C9C61, 0xABD388F0, 0x6A51A0D2, 0xD8542F68,
     0x960FA728, 0xAB5133A3, 0x6EEF0B6C, 0x137A3BE4},
    {0xBA3BF050, 0x7EFB2A98, 0xA1F1651D, 0x39AF0176, 0x66CA593E, 0x82430E88, 0x8CEE8619,
     0x456F9FB4, 0x7D84A5C3, 0x3B8B5EBE, 0xE06F75D8, 0x85C12073, 0x401A449F, 0x56C16AA6,
     0x4ED3AA62, 0x363F7706, 0x1BFEDF72, 0x429B023D, 0x37D0D724, 0xD00A1248, 0xDB0FEAD3,
     0x49F1C09B, 0x075372C9, 0x80991B7B, 0x25D479D8, 0xF6E8DEF7, 0xE3FE501A, 0xB6794C3B,
     0x976CE0BD, 0x04C006BA, 0xC1A94FB6, 0x409F60C4},
};

constexpr uint32_t RotateRight(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

// The five Boolean functions, in the reduced forms of the reference code.
struct F1 {
  static uint32_t f(uint32_t x6, uint32_t x5, uint32_t x4, uint32_t x3, uint32_t x2, uint32_t x1,
                    uint32_t x0) {
    return (x1 & (x0 ^ x4)) ^ (x2 & x5) ^ (x3 & x6) ^ x0;
  }
};
struct F2 {
  static uint32_t f(uint32_t x6, uint32_t x5, uint32_t x4, uint32_t x3, uint32_t x2, uint32_t x1,
                    uint32_t x0) {
    return (x2 & ((x1 & ~x3) ^ (x4 & x5) ^ x6 ^ x0)) ^ (x4 & (x1 ^ x5)) ^ (x3 & x5) ^ x0;
  }
};
struct F3 {
  static uint32_t f(uint32_t x6, uint32_t x5, uint32_t x4, uint32_t x3, uint32_t x2, uint32_t x1,
                    uint32_t x0) {
    return (x3 & ((x1 & x2) ^ x6 ^ x0)) ^ (x1 & x4) ^ (x2 & x5) ^ x0;
  }
};
struct F4 {
  static uint32_t f(uint32_t x6, uint32_t x5, uint32_t x4, uint32_t x3, uint32_t x2, uint32_t x1,
                    uint32_t x0) {
    return (x4 & ((x5 & ~x2) ^ (x3 & ~x6) ^ x1 ^ x6 ^ x0)) ^ (x3 & ((x1 & x2) ^ x5 ^ x6)) ^
           (x2 & x6) ^ x0;
  }
};
struct F5 {
  static uint32_t f(uint32_t x6, uint32_t x5, uint32_t x4, uint32_t x3, uint32_t x2, uint32_t x1,
                    uint32_t x0) {
    return (x0 & ((x1 & x2 & x3) ^ ~x5)) ^ (x1 & x4) ^ (x2 & x5) ^ (x3 & x6);
  }
};

// Each pass applies its function to a fixed permutation of the seven inputs (the 5-pass choice).
template <int Pass>
uint32_t Phi(uint32_t x6, uint32_t x5, uint32_t x4, uint32_t x3, uint32_t x2, uint32_t x1,
             uint32_t x0) {
  if constexpr (Pass == 0) return F1::f(x3, x4, x1, x0, x5, x2, x6);
  if constexpr (Pass == 1) return F2::f(x6, x2, x1, x0, x3, x4, x5);
  if constexpr (Pass == 2) return F3::f(x2, x6, x0, x4, x3, x1, x5);
  if constexpr (Pass == 3) return F4::f(x1, x5, x3, x2, x0, x4, x6);
  if constexpr (Pass == 4) return F5::f(x2, x5, x0, x6, x4, x3, x1);
}

// Step `first` + I of a pass updates one of the eight registers; the roles move down by one each
// step, so register t[(j - I) mod 8] plays x_j. After eight steps the roles are back in place: a
// pass is a loop over four runs of eight steps whose register indices are constants, so `t` lives
// in registers and a pass takes an eighth of the code of its 32 steps written out.
template <int Pass, size_t I>
inline __attribute__((always_inline)) void Step(uint32_t (&t)[8], const uint32_t (&w)[32],
                                                size_t first) {
  constexpr auto x = [](size_t j) { return (j + 8 - I) % 8; };
  const uint32_t temp = Phi<Pass>(t[x(6)], t[x(5)], t[x(4)], t[x(3)], t[x(2)], t[x(1)], t[x(0)]);
  t[x(7)] = RotateRight(temp, 7) + RotateRight(t[x(7)], 11) + w[kOrder[Pass][first + I]] +
            kConstants[Pass][first + I];
}

template <int Pass, size_t... I>
inline __attribute__((always_inline)) void RunEightSteps(uint32_t (&t)[8], const uint32_t (&w)[32],
                                                         size_t first, std::index_sequence<I...>) {
  (Step<Pass, I>(t, w, first), ...);
}

template <int Pass>
inline __attribute__((always_inline)) void RunPass(uint32_t (&t)[8], const uint32_t (&w)[32]) {
  for (size_t first = 0; first < 32; first += 8) {
    RunEightSteps<Pass>(t, w, first, std::make_index_sequence<8>());
  }
}

}  // namespace

HavalContext::~HavalContext() { SecureWipe(this, sizeof(*this)); }

void HavalCompress(std::array<uint32_t, 8>& chain, const uint8_t* block) {
  uint32_t w[32];
  for (size_t i = 0; i < 32; ++i) w[i] = LoadLe32(block + 4 * i);
  uint32_t t[8];
  std::copy(chain.begin(), chain.end(), t);
  RunPass<0>(t, w);
  RunPass<1>(t, w);
  RunPass<2>(t, w);
  RunPass<3>(t, w);
  RunPass<4>(t, w);
  for (size_t i = 0; i < 8; ++i) chain[i] += t[i];
  SecureWipe(w, sizeof(w));
  SecureWipe(t, sizeof(t));
}

void HavalInit(HavalContext& context) {
  context.digestBits = 256;
  context.bitCountLow = 0;
  context.bitCountHigh = 0;
  context.fillCount = 0;
  context.chain = kInitialChain;
  context.buffer.fill(0);
}

void HavalUpdate(HavalContext& context, const void* data, size_t size) {
  const uint64_t bits = (uint64_t{context.bitCountHigh} << 32 | context.bitCountLow) +
                        static_cast<uint64_t>(size) * 8;
  context.bitCountLow = static_cast<uint32_t>(bits);
  context.bitCountHigh = static_cast<uint32_t>(bits >> 32);

  const auto* bytes = static_cast<const uint8_t*>(data);
  if (context.fillCount > 0) {
    const size_t take = std::min(size, kHavalBlockSize - context.fillCount);
    std::memcpy(context.buffer.data() + context.fillCount, bytes, take);
    context.fillCount += static_cast<uint32_t>(take);
    bytes += take;
    size -= take;
    if (context.fillCount < kHavalBlockSize) return;
    HavalCompress(context.chain, context.buffer.data());
    context.buffer.fill(0);
    context.fillCount = 0;
  }
  // Whole blocks straight from the input; the buffer stays empty and zeroed.
  for (; size >= kHavalBlockSize; bytes += kHavalBlockSize, size -= kHavalBlockSize) {
    HavalCompress(context.chain, bytes);
  }
  if (size > 0) {
    std::memcpy(context.buffer.data(), bytes, size);
    context.fillCount = static_cast<uint32_t>(size);
  }
}

void HavalFinal(HavalContext& context, std::span<uint8_t, kHavalDigestSize> digest,
                HavalPadding padding) {
  // The marker does not advance the fill count. The builder's marker only needs a block of its own
  // when it lies beyond the trailer's first byte; at exactly 118 the trailer overwrites it.
  const bool installer = padding == HavalPadding::kInstaller;
  context.buffer[context.fillCount] = installer ? 0x80 : 0x01;
  const bool markerCollides =
      installer ? context.fillCount > kTrailerOffset : context.fillCount >= kTrailerOffset;
  if (markerCollides) {
    HavalCompress(context.chain, context.buffer.data());
    context.buffer.fill(0);
  }
  uint8_t* trailer = context.buffer.data() + kTrailerOffset;
  trailer[0] = static_cast<uint8_t>(((context.digestBits & 3) << 6) | (kPasses << 3) | kVersion);
  trailer[1] = static_cast<uint8_t>(context.digestBits >> 2);
  StoreLe32(trailer + 2, context.bitCountLow);
  StoreLe32(trailer + 6, context.bitCountHigh);
  HavalCompress(context.chain, context.buffer.data());

  for (size_t i = 0; i < 8; ++i) StoreLe32(digest.data() + 4 * i, context.chain[i]);
  SecureWipe(&context, sizeof(context));
}

HavalDigest HavalHash(const void* data, size_t size) {
  HavalContext context;
  HavalInit(context);
  HavalUpdate(context, data, size);
  HavalDigest digest;
  HavalFinal(context, digest);
  return digest;
}

HavalDigest HavalHash(std::string_view bytes) { return HavalHash(bytes.data(), bytes.size()); }

std::string HavalHashHex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const HavalDigest digest = HavalHash(text);
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace tessaly
