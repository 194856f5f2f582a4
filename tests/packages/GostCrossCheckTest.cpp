// The cipher checked against Crypto++'s GOST, which uses the same S-boxes and the same byte order
// (little-endian words, the result written as N2 then N1).
#include <crypto++/gost.h>
#include <crypto++/modes.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "packages/Cipher.h"

namespace tessaly {
namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the low byte of each draw; the fixed seeds below make every run use the same keys and
// data.
Bytes RandomBytes(std::mt19937& random, size_t length) {
  Bytes bytes(length);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Two hundred random 256-bit keys and blocks. Decryption is compared on the same random block, not
// on the encryption result.
TEST(GostCrossCheck, BlocksMatchCryptoPP) {
  std::mt19937 random(2517);
  for (int round = 0; round < 200; ++round) {
    const Bytes keyBytes = RandomBytes(random, 32), block = RandomBytes(random, 8);
    const GostKey key = GostLoadKey(keyBytes.data());
    CryptoPP::GOST::Encryption encryption(keyBytes.data(), keyBytes.size());
    CryptoPP::GOST::Decryption decryption(keyBytes.data(), keyBytes.size());

    Bytes ours(8), theirs(8);
    GostEncryptBlock(key, block.data(), ours.data());
    encryption.ProcessBlock(block.data(), theirs.data());
    EXPECT_EQ(ours, theirs);
    GostDecryptBlock(key, block.data(), ours.data());
    decryption.ProcessBlock(block.data(), theirs.data());
    EXPECT_EQ(ours, theirs);
  }
}

// Crypto++ CBC needs whole 8-byte blocks, so only such lengths are compared and the tail handling
// is not exercised here. CipherInit must accept the full 256 bits.
TEST(GostCrossCheck, ChainMatchesCryptoPPCbcWithTheEncryptedOnesAsInitialVector) {
  std::mt19937 random(7);
  for (const size_t length : {8, 64, 4096}) {
    const Bytes keyBytes = RandomBytes(random, 32), input = RandomBytes(random, length);
    CipherContext context;
    ASSERT_TRUE(CipherInit(context, keyBytes, 256));

    // The initial vector is the all-ones block encrypted in place with the same key, as CipherInit
    // computes it.
    Bytes ivBytes(8, 0xFF);
    CryptoPP::GOST::Encryption(keyBytes.data(), keyBytes.size())
        .ProcessBlock(ivBytes.data(), ivBytes.data());
    CryptoPP::CBC_Mode<CryptoPP::GOST>::Decryption decryption(keyBytes.data(), keyBytes.size(),
                                                              ivBytes.data());
    Bytes theirs(length);
    decryption.ProcessData(theirs.data(), input.data(), length);

    Bytes ours(length);
    CipherDecrypt(context, input.data(), ours.data(), length);
    EXPECT_EQ(ours, theirs) << length;
  }
}

}  // namespace
}  // namespace tessaly
