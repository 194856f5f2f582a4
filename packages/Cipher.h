// The cipher that protects project databases, package data and single files: GOST 28147-89 in
// cipher-block-chaining mode, keyed with a HAVAL digest.
//
// A context lives for one job (one database text, one package's data stream, one file) and carries
// the chain from call to call, so a stream may be deciphered in pieces whose lengths are multiples
// of 8, except the last. A last piece of 1 to 7 bytes is XORed with the encryption of the chaining
// vector, which is left as it was. Encryption is the exact inverse; the engine itself only
// decrypts, the package builder and the tests encrypt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "packages/Gost.h"
#include "packages/Haval.h"

namespace tessaly {

// A 256-bit key; wiped when it goes out of scope.
class CipherKey {
 public:
  CipherKey() = default;
  explicit CipherKey(std::span<const uint8_t, kGostKeySize> bytes);
  // The key the installer derives from a key text: HavalHash of the text's bytes.
  static CipherKey FromText(std::string_view keyText);

  CipherKey(const CipherKey& other) = default;
  CipherKey& operator=(const CipherKey& other) = default;
  ~CipherKey();

  std::span<const uint8_t, kGostKeySize> bytes() const { return bytes_; }
  friend bool operator==(const CipherKey&, const CipherKey&) = default;

 private:
  std::array<uint8_t, kGostKeySize> bytes_{};
};

// Plain data, filled with 0xFF by CipherBurn and by its destructor.
struct CipherContext {
  std::array<uint8_t, kGostBlockSize> initVector{};
  std::array<uint8_t, kGostBlockSize> chainVector{};  // the last ciphertext block
  GostKey key{};

  CipherContext() = default;
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  ~CipherContext();
};

// Loads the first keyBits / 8 bytes of `key` (the rest of the 256-bit key is zero), sets the
// initial vector to eight bytes 0xFF encrypted once with the key, and starts the chain there. Sizes
// other than 8 to 256 bits in steps of 8, or more bits than `key` holds, leave the context
// unchanged and answer false.
bool CipherInit(CipherContext& context, std::span<const uint8_t> key, size_t keyBits);
// The installer's only use: a 256-bit key.
void CipherInit(CipherContext& context, const CipherKey& key);

// Deciphers or enciphers `length` bytes, continuing the context's chain. `output` may be `input`
// itself, for work in place, but must not otherwise overlap it.
void CipherDecrypt(CipherContext& context, const uint8_t* input, uint8_t* output, size_t length);
void CipherEncrypt(CipherContext& context, const uint8_t* input, uint8_t* output, size_t length);

// Fills the key, the initial vector and the chaining vector with bytes 0xFF.
void CipherBurn(CipherContext& context);

}  // namespace tessaly
