#include "packages/Gost.h"

#include "packages/SecureWipe.h"
#include "support/ByteOrder.h"

namespace tessaly {

namespace {

// S1 ... S8; S1 substitutes the lowest nibble.
constexpr uint8_t kSBoxes[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

constexpr uint32_t RotateLeft(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// The round function per input byte: two S-boxes, the byte's place in the word and the rotation
// by 11 merged into one table, so f is four look-ups and three XORs. The tables are made when the
// program starts: as constants they would add 4 KB to every setup program.
using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

RoundTables MakeRoundTables() {
  RoundTables tables{};
  for (unsigned k = 0; k < 4; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const uint32_t substituted =
          uint32_t{kSBoxes[2 * k + 1][b >> 4]} << 4 | kSBoxes[2 * k][b & 15];
      tables[k][b] = RotateLeft(substituted << (8 * k), 11);
    }
  }
  return tables;
}

const RoundTables kRoundTables = MakeRoundTables();

inline uint32_t F(uint32_t x) {
  return kRoundTables[0][x & 0xFF] ^ kRoundTables[1][(x >> 8) & 0xFF] ^
         kRoundTables[2][(x >> 16) & 0xFF] ^ kRoundTables[3][x >> 24];
}

// The rounds work on N independent blocks at once (lanes). One block's rounds form a chain of
// dependent table look-ups; interleaving the blocks of a CBC decryption keeps the processor busy
// while each look-up waits.
template <size_t N>
using Lanes = uint32_t[N];

// One round on every lane: `changed` ^= f(`other` + k).
template <size_t N>
inline __attribute__((always_inline)) void Round(const Lanes<N>& other, Lanes<N>& changed,
                                                 uint32_t k) {
#pragma GCC unroll 8
  for (size_t j = 0; j < N; ++j) changed[j] ^= F(other[j] + k);
}

// Eight rounds with K0 ... K7, and with K7 ... K0. Rounds alternate: N2 changes on odd rounds, N1
// on even ones.
template <size_t N>
inline __attribute__((always_inline)) void RoundsForward(const GostKey& k, Lanes<N>& n1,
                                                         Lanes<N>& n2) {
  Round<N>(n1, n2, k[0]);
  Round<N>(n2, n1, k[1]);
  Round<N>(n1, n2, k[2]);
  Round<N>(n2, n1, k[3]);
  Round<N>(n1, n2, k[4]);
  Round<N>(n2, n1, k[5]);
  Round<N>(n1, n2, k[6]);
  Round<N>(n2, n1, k[7]);
}

template <size_t N>
inline __attribute__((always_inline)) void RoundsBackward(const GostKey& k, Lanes<N>& n1,
                                                          Lanes<N>& n2) {
  Round<N>(n1, n2, k[7]);
  Round<N>(n2, n1, k[6]);
  Round<N>(n1, n2, k[5]);
  Round<N>(n2, n1, k[4]);
  Round<N>(n1, n2, k[3]);
  Round<N>(n2, n1, k[2]);
  Round<N>(n1, n2, k[1]);
  Round<N>(n2, n1, k[0]);
}

// After the rounds the block is written as N2, N1: the callers store n2 first. The three runs of
// eight rounds in the same key order are one loop: a copy of eight rounds on eight lanes is large,
// and the loop costs one branch per 64 round functions.
template <size_t N>
inline __attribute__((always_inline)) void EncryptLanes(const GostKey& k, Lanes<N>& n1,
                                                        Lanes<N>& n2) {
  for (int run = 0; run < 3; ++run) RoundsForward<N>(k, n1, n2);
  RoundsBackward<N>(k, n1, n2);
}

template <size_t N>
inline __attribute__((always_inline)) void DecryptLanes(const GostKey& k, Lanes<N>& n1,
                                                        Lanes<N>& n2) {
  RoundsForward<N>(k, n1, n2);
  for (int run = 0; run < 3; ++run) RoundsBackward<N>(k, n1, n2);
}

}  // namespace

GostKey GostLoadKey(const uint8_t* keyBytes) {
  GostKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = LoadLe32(keyBytes + 4 * i);
  return key;
}

void GostEncryptBlock(const GostKey& key, const uint8_t* in, uint8_t* out) {
  uint32_t n1[1] = {LoadLe32(in)}, n2[1] = {LoadLe32(in + 4)};
  EncryptLanes<1>(key, n1, n2);
  StoreLe32(out, n2[0]);
  StoreLe32(out + 4, n1[0]);
}

void GostDecryptBlock(const GostKey& key, const uint8_t* in, uint8_t* out) {
  uint32_t n1[1] = {LoadLe32(in)}, n2[1] = {LoadLe32(in + 4)};
  DecryptLanes<1>(key, n1, n2);
  StoreLe32(out, n2[0]);
  StoreLe32(out + 4, n1[0]);
}

// The loops work on a local copy of the key: stores through the byte pointer `out` could alias the
// caller's key, which would make the compiler reload every key word in every round.
void GostCbcEncrypt(const GostKey& key, uint8_t* chain, const uint8_t* in, uint8_t* out,
                    size_t blocks) {
  GostKey k = key;
  uint32_t c1[1] = {LoadLe32(chain)}, c2[1] = {LoadLe32(chain + 4)};
  for (size_t i = 0; i < blocks; ++i, in += kGostBlockSize, out += kGostBlockSize) {
    uint32_t n1[1] = {c1[0] ^ LoadLe32(in)}, n2[1] = {c2[0] ^ LoadLe32(in + 4)};
    EncryptLanes<1>(k, n1, n2);
    c1[0] = n2[0];
    c2[0] = n1[0];
    StoreLe32(out, c1[0]);
    StoreLe32(out + 4, c2[0]);
  }
  StoreLe32(chain, c1[0]);
  StoreLe32(chain + 4, c2[0]);
  SecureWipe(&k, sizeof(k));
}

namespace {

// N blocks of a CBC decryption; `c1`, `c2` hold the previous ciphertext block and become the last
// of these N. Every ciphertext word is read before any output is written, so `out` may be `in`.
template <size_t N>
inline void CbcDecryptGroup(const GostKey& k, uint32_t& c1, uint32_t& c2, const uint8_t* in,
                            uint8_t* out) {
  uint32_t x1[N], x2[N], n1[N], n2[N];
  for (size_t j = 0; j < N; ++j) {
    n1[j] = x1[j] = LoadLe32(in + kGostBlockSize * j);
    n2[j] = x2[j] = LoadLe32(in + kGostBlockSize * j + 4);
  }
  DecryptLanes<N>(k, n1, n2);
  for (size_t j = 0; j < N; ++j) {
    StoreLe32(out + kGostBlockSize * j, n2[j] ^ c1);
    StoreLe32(out + kGostBlockSize * j + 4, n1[j] ^ c2);
    c1 = x1[j];
    c2 = x2[j];
  }
}

constexpr size_t kInterleave = 8;

}  // namespace

void GostCbcDecrypt(const GostKey& key, uint8_t* chain, const uint8_t* in, uint8_t* out,
                    size_t blocks) {
  GostKey k = key;
  uint32_t c1 = LoadLe32(chain), c2 = LoadLe32(chain + 4);
  constexpr size_t kGroupSize = kInterleave * kGostBlockSize;
  for (; blocks >= kInterleave; blocks -= kInterleave, in += kGroupSize, out += kGroupSize) {
    CbcDecryptGroup<kInterleave>(k, c1, c2, in, out);
  }
  for (; blocks > 0; --blocks, in += kGostBlockSize, out += kGostBlockSize) {
    CbcDecryptGroup<1>(k, c1, c2, in, out);
  }
  StoreLe32(chain, c1);
  StoreLe32(chain + 4, c2);
  SecureWipe(&k, sizeof(k));
}

}  // namespace tessaly
