/*
 * Tests the package cipher: the GOST 28147-89 block functions and a chained mode built on them.
 * CipherInit loads the key and sets initVector and chainVector to the GOST encryption of an
 * all-ones block. CipherDecrypt GOST-decrypts each whole 8-byte block, XORs it with chainVector,
 * and makes that ciphertext block the new chain. A shorter tail is XORed with the encryption of
 * the chain, which is left unchanged. CipherEncrypt reverses this, later calls on one context
 * continue its chain, and CipherBurn overwrites the context with ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packages/Cipher.h"

namespace tessaly {
namespace {

using Bytes = std::vector<uint8_t>;

// Two hex digits per byte; a final odd digit is ignored, and a non-hex pair makes std::stoi throw.
Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Deterministic bytes that vary with the seed; seed 1 starts 40, 113 (0x28, 0x71).
Bytes Pattern(size_t length, unsigned seed) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<uint8_t>((i * 73 + seed * 29 + 11) & 0xFF);
  return bytes;
}

CipherKey TestKey() { return CipherKey::FromText("test key"); }

// Each helper uses a fresh context, so it processes the whole input from the start of the chain;
// the chained tests compare against these.
Bytes Decrypt(const CipherKey& key, const Bytes& input) {
  CipherContext context;
  CipherInit(context, key);
  Bytes output(input.size());
  CipherDecrypt(context, input.data(), output.data(), input.size());
  return output;
}

Bytes Encrypt(const CipherKey& key, const Bytes& input) {
  CipherContext context;
  CipherInit(context, key);
  Bytes output(input.size());
  CipherEncrypt(context, input.data(), output.data(), input.size());
  return output;
}

Bytes XorBytes(const uint8_t* a, const uint8_t* b, size_t length) {
  Bytes result(length);
  for (size_t i = 0; i < length; ++i) result[i] = a[i] ^ b[i];
  return result;
}

// Published GOST 28147-89 validation vectors for these S-boxes (key, plain block, cipher block).
TEST(Gost, PublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"BE5EC2006CFF9DCF52354959F1FF0CBFE95061B5A648C10387069C25997C0672", "0DF82802B741A292",
       "07F9027DF7F7DF89"},
      {"B385272AC8D72A5A8B344BC80363AC4D09BF58F41F540624CBCB8FDCF55307D7", "1354EE9C0A11CD4C",
       "4FB50536F960A7B1"},
      {"AEE02F609A35660E4097E546FD3026B032CD107C7D459977ADF489BEF2652262", "6693D492C4B0CC39",
       "670034AC0FA811B5"},
  };
  for (const Case& c : cases) {
    const GostKey key = GostLoadKey(FromHex(c.key).data());
    const Bytes plain = FromHex(c.plain), cipher = FromHex(c.cipher);
    Bytes block(8);
    GostEncryptBlock(key, plain.data(), block.data());
    EXPECT_EQ(block, cipher) << c.key;
    GostDecryptBlock(key, cipher.data(), block.data());
    EXPECT_EQ(block, plain) << c.key;
  }
}

TEST(Cipher, InitStartsTheChainAtTheEncryptedAllOnesBlock) {
  const CipherKey key = TestKey();
  CipherContext context;
  CipherInit(context, key);
  const Bytes ones(8, 0xFF);
  Bytes expected(8);
  // Recomputed from the raw key bytes, tying CipherKey::bytes to what CipherInit loads.
  GostEncryptBlock(GostLoadKey(key.bytes().data()), ones.data(), expected.data());
  EXPECT_EQ(Bytes(context.initVector.begin(), context.initVector.end()), expected);
  EXPECT_EQ(context.chainVector, context.initVector);
}

// Zero bits, bits not a multiple of 8 and more than 256 are refused, and a refused call leaves the
// burned context untouched. More bits than the span holds also fail.
TEST(Cipher, InitAcceptsOnlyWholeBytesUpTo256Bits) {
  const Bytes key = Pattern(32, 1);
  for (const size_t bits : {0, 4, 7, 9, 100, 264, 512}) {
    CipherContext context;
    CipherBurn(context);
    EXPECT_FALSE(CipherInit(context, key, bits)) << bits;
    EXPECT_EQ(Bytes(context.chainVector.begin(), context.chainVector.end()), Bytes(8, 0xFF));
    EXPECT_EQ(std::vector<uint32_t>(context.key.begin(), context.key.end()),
              std::vector<uint32_t>(8, 0xFFFFFFFF));
  }
  CipherContext context;
  EXPECT_FALSE(CipherInit(context, std::span(key).first(15), 128))
      << "more bits than the key holds";

  // A shorter key is the full key with zero bytes after it.
  CipherContext shortKey, padded;
  // A 128-bit key must match the 32-byte key with bytes 16 to 31 zeroed, in both key words and
  // starting chain.
  Bytes zeroFilled = key;
  std::fill(zeroFilled.begin() + 16, zeroFilled.end(), 0);
  ASSERT_TRUE(CipherInit(shortKey, key, 128));
  ASSERT_TRUE(CipherInit(padded, zeroFilled, 256));
  EXPECT_EQ(shortKey.key, padded.key);
  EXPECT_EQ(shortKey.chainVector, padded.chainVector);
}

// Bytes 0-7 form one chained block and bytes 8-12 the tail; both are rebuilt by hand from the
// block functions.
TEST(Cipher, ThirteenBytesAreOneChainedBlockAndAFiveByteTail) {
  const CipherKey key = TestKey();
  const Bytes input = Pattern(13, 2);
  const Bytes output = Decrypt(key, input);

  CipherContext reference;
  CipherInit(reference, key);
  Bytes block(8);
  GostDecryptBlock(reference.key, input.data(), block.data());
  EXPECT_EQ(Bytes(output.begin(), output.begin() + 8),
            XorBytes(block.data(), reference.initVector.data(), 8));
  // The tail is XORed with the encryption of the first ciphertext block, the chain at that point.
  GostEncryptBlock(reference.key, input.data(), block.data());
  EXPECT_EQ(Bytes(output.begin() + 8, output.end()), XorBytes(input.data() + 8, block.data(), 5));
}

// After the whole block the chain is that ciphertext block; the 5-byte tail does not move it.
TEST(Cipher, TailLeavesTheChainAsItWas) {
  CipherContext context;
  CipherInit(context, TestKey());
  const Bytes input = Pattern(13, 3);
  Bytes output(13);
  CipherDecrypt(context, input.data(), output.data(), input.size());
  EXPECT_EQ(Bytes(context.chainVector.begin(), context.chainVector.end()),
            Bytes(input.begin(), input.begin() + 8));
}

// Piece lists, including empty pieces, must give the same bytes as one call; every piece but the
// last is whole blocks here.
TEST(Cipher, SuccessiveCallsContinueOneChain) {
  const CipherKey key = TestKey();
  struct Case {
    std::vector<size_t> pieces;
  };
  const Case cases[] = {{{8, 16}}, {{16, 8}},       {{8, 8, 8}},     {{8, 16, 5}},
                        {{24, 5}}, {{0, 24, 0, 3}}, {{64, 8, 80, 3}}};
  for (const Case& c : cases) {
    size_t total = 0;
    for (const size_t piece : c.pieces) total += piece;
    const Bytes input = Pattern(total, 4);

    CipherContext decrypting, encrypting;
    CipherInit(decrypting, key);
    CipherInit(encrypting, key);
    Bytes plain(total), cipher(total);
    size_t offset = 0;
    for (const size_t piece : c.pieces) {
      CipherDecrypt(decrypting, input.data() + offset, plain.data() + offset, piece);
      CipherEncrypt(encrypting, input.data() + offset, cipher.data() + offset, piece);
      offset += piece;
    }
    EXPECT_EQ(plain, Decrypt(key, input)) << total << " bytes in " << c.pieces.size() << " pieces";
    EXPECT_EQ(cipher, Encrypt(key, input)) << total << " bytes in " << c.pieces.size() << " pieces";
  }
}

// Lengths 0 to 100 cover every tail size. Inequality is checked only from one whole block on, as
// an empty input equals its output.
TEST(Cipher, EncryptionIsTheInverseForEveryLength) {
  const CipherKey key = TestKey();
  for (size_t length = 0; length <= 100; ++length) {
    const Bytes plain = Pattern(length, 5);
    const Bytes cipher = Encrypt(key, plain);
    if (length >= 8) {
      EXPECT_NE(cipher, plain) << length;
    }
    EXPECT_EQ(Decrypt(key, cipher), plain) << length;
  }
}

TEST(Cipher, WorksInPlace) {
  const CipherKey key = TestKey();
  const Bytes input = Pattern(45, 6);
  Bytes buffer = input;
  CipherContext context;
  CipherInit(context, key);
  CipherDecrypt(context, buffer.data(), buffer.data(), buffer.size());
  EXPECT_EQ(buffer, Decrypt(key, input));
  // Re-initialising resets the chain the decryption advanced, so encrypting restores the input.
  CipherInit(context, key);
  CipherEncrypt(context, buffer.data(), buffer.data(), buffer.size());
  EXPECT_EQ(buffer, input);
}

// Key texts differing in one character must decrypt to different bytes.
TEST(Cipher, WrongKeyGivesOtherBytes) {
  const Bytes plain = Pattern(40, 7);
  const Bytes cipher = Encrypt(TestKey(), plain);
  EXPECT_NE(Decrypt(CipherKey::FromText("test kez"), cipher), plain);
}

// Burning writes ones, not zeros, into both vectors and every key word.
TEST(Cipher, BurnFillsTheContextWithOnes) {
  CipherContext context;
  CipherInit(context, TestKey());
  CipherBurn(context);
  for (const uint8_t byte : context.initVector) EXPECT_EQ(byte, 0xFF);
  for (const uint8_t byte : context.chainVector) EXPECT_EQ(byte, 0xFF);
  for (const uint32_t word : context.key) EXPECT_EQ(word, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace tessaly
