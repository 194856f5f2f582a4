/*
 * Encrypts and decrypts buffers of any length with GOST blocks chained in CBC mode. CipherInit
 * loads the key and derives the initial vector, which also becomes the starting chain.
 * CipherEncrypt and CipherDecrypt run whole blocks through the context's chain and cover a short
 * tail with a key stream. CipherBurn overwrites the key and vectors with 0xFF, and the context's
 * destructor calls it. CipherKey hashes a text into key bytes with HAVAL and wipes them when
 * destroyed.
 */
#include "packages/Cipher.h"

#include <algorithm>

#include "packages/SecureWipe.h"

namespace tessaly {

namespace {

constexpr uint8_t kBurnt = 0xFF;

// XORs the encryption of the chaining vector into a tail of 1 to 7 bytes; the chain stays.
void XorTail(const CipherContext& context, const uint8_t* input, uint8_t* output, size_t length) {
  std::array<uint8_t, kGostBlockSize> keyStream;
  ScopedWipe wipe(keyStream, kBurnt);
  GostEncryptBlock(context.key, context.chainVector.data(), keyStream.data());
  for (size_t i = 0; i < length; ++i) output[i] = input[i] ^ keyStream[i];
}

}  // namespace

CipherKey::CipherKey(std::span<const uint8_t, kGostKeySize> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

CipherKey CipherKey::FromText(std::string_view keyText) {
  CipherKey key;
  HavalContext hash;
  HavalInit(hash);
  HavalUpdate(hash, keyText.data(), keyText.size());
  HavalFinal(hash, key.bytes_);
  return key;
}

CipherKey::~CipherKey() { SecureWipe(bytes_.data(), bytes_.size()); }

CipherContext::~CipherContext() { CipherBurn(*this); }

bool CipherInit(CipherContext& context, std::span<const uint8_t> key, size_t keyBits) {
  // The key length must be whole bytes, from 8 bits up to the full key size; 128 bits takes the
  // first 16 key bytes and zero-pads the rest.
  if (keyBits < 8 || keyBits > 8 * kGostKeySize || keyBits % 8 != 0) return false;
  if (key.size() < keyBits / 8) return false;
  std::array<uint8_t, kGostKeySize> keyBytes{};
  ScopedWipe wipe(keyBytes);
  std::copy_n(key.begin(), keyBits / 8, keyBytes.begin());
  context.key = GostLoadKey(keyBytes.data());
  context.initVector.fill(0xFF);
  // The initial vector is 0xFF bytes encrypted in place, so it depends only on the key.
  GostEncryptBlock(context.key, context.initVector.data(), context.initVector.data());
  context.chainVector = context.initVector;
  return true;
}

void CipherInit(CipherContext& context, const CipherKey& key) {
  CipherInit(context, key.bytes(), 8 * kGostKeySize);
}

void CipherDecrypt(CipherContext& context, const uint8_t* input, uint8_t* output, size_t length) {
  // For example, length 20 gives 2 blocks (16 bytes) chained, and the last 4 bytes go through
  // XorTail.
  const size_t blocks = length / kGostBlockSize;
  GostCbcDecrypt(context.key, context.chainVector.data(), input, output, blocks);
  const size_t done = blocks * kGostBlockSize;
  // A tail is XORed the same way in both directions, so the output is as long as the input.
  if (done < length) XorTail(context, input + done, output + done, length - done);
}

void CipherEncrypt(CipherContext& context, const uint8_t* input, uint8_t* output, size_t length) {
  const size_t blocks = length / kGostBlockSize;
  GostCbcEncrypt(context.key, context.chainVector.data(), input, output, blocks);
  const size_t done = blocks * kGostBlockSize;
  if (done < length) XorTail(context, input + done, output + done, length - done);
}

void CipherBurn(CipherContext& context) {
  SecureWipe(context.key.data(), sizeof(context.key), kBurnt);
  SecureWipe(context.initVector.data(), context.initVector.size(), kBurnt);
  SecureWipe(context.chainVector.data(), context.chainVector.size(), kBurnt);
}

}  // namespace tessaly
