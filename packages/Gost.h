// The GOST 28147-89 block cipher with the S-boxes of the GOST R 34.11-94 test parameters.
//
// A block is two little-endian words N1 (bytes 0 to 3) and N2 (bytes 4 to 7); the key is eight
// little-endian words K0 ... K7. After the 32 rounds the block is written back as N2, N1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaly {

inline constexpr size_t kGostBlockSize = 8;
inline constexpr size_t kGostKeySize = 32;

using GostKey = std::array<uint32_t, 8>;  // K0 ... K7

// Reads 32 key bytes as eight little-endian words.
GostKey GostLoadKey(const uint8_t* keyBytes);

// One block, electronic codebook. `in` and `out` may be the same block.
void GostEncryptBlock(const GostKey& key, const uint8_t* in, uint8_t* out);
void GostDecryptBlock(const GostKey& key, const uint8_t* in, uint8_t* out);

// `blocks` whole blocks in cipher-block-chaining mode. `chain` holds the previous ciphertext block
// and is advanced to the last one. `in` and `out` may be the same buffer but must not otherwise
// overlap.
void GostCbcEncrypt(const GostKey& key, uint8_t* chain, const uint8_t* in, uint8_t* out,
                    size_t blocks);
void GostCbcDecrypt(const GostKey& key, uint8_t* chain, const uint8_t* in, uint8_t* out,
                    size_t blocks);

}  // namespace tessaly
