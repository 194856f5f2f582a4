/*
 * Turns a key text into a fresh cipher context, runs a whole buffer through one decrypt or encrypt
 * call and burns the context afterwards. Database texts take a key text built from their own
 * length, and the password functions hash a wrapped password for the check and the bare password
 * for the package key.
 */
#include "packages/Encryption.h"

#include "packages/SecureWipe.h"

namespace tessaly {

namespace {

constexpr std::string_view kDatabaseKeyPrefix = "Tq4<Hm.8Zc";
constexpr std::string_view kPasswordWrap = "zqx";

enum class Direction { kDecrypt, kEncrypt };

std::string TransformText(std::string_view data, std::string_view keyText, Direction direction) {
  std::string result(data.size(), '\0');
  // Empty data returns here, so no key is hashed and no context is initialised for it.
  if (data.empty()) return result;
  CipherContext context;
  {
    const CipherKey key = CipherKey::FromText(keyText);
    CipherInit(context, key);
  }
  const auto* in = reinterpret_cast<const uint8_t*>(data.data());
  auto* out = reinterpret_cast<uint8_t*>(result.data());
  if (direction == Direction::kDecrypt) {
    // One call covers the whole text, so a length that is not a multiple of 8 is still chained
    // correctly: 21 bytes are two chained blocks plus a 5-byte tail.
    CipherDecrypt(context, in, out, data.size());
  } else {
    CipherEncrypt(context, in, out, data.size());
  }
  CipherBurn(context);
  return result;
}

}  // namespace

std::string DecryptText(std::string_view data, std::string_view keyText) {
  return TransformText(data, keyText, Direction::kDecrypt);
}

std::string EncryptText(std::string_view data, std::string_view keyText) {
  return TransformText(data, keyText, Direction::kEncrypt);
}

std::string ProjectDatabaseKeyText(size_t length) {
  return std::string(kDatabaseKeyPrefix) + std::to_string(length);
}

std::string DecryptProjectDatabase(std::string_view content) {
  // Ciphertext and plaintext have the same length, so decryption and encryption derive the same
  // key text: a 1000-byte file takes the prefix followed by "1000".
  return DecryptText(content, ProjectDatabaseKeyText(content.size()));
}

std::string EncryptProjectDatabase(std::string_view xml) {
  return EncryptText(xml, ProjectDatabaseKeyText(xml.size()));
}

std::string PasswordCheckHash(std::string_view password) {
  std::string wrapped;
  wrapped.reserve(password.size() + 2 * kPasswordWrap.size());
  wrapped.append(kPasswordWrap).append(password).append(kPasswordWrap);
  std::string hash = HavalHashHex(wrapped);
  // The wrapped copy holds the password, so it is wiped before the digest is returned.
  SecureWipe(wrapped.data(), wrapped.size());
  return hash;
}

bool PasswordRequired(std::string_view pswCheckHash) { return !pswCheckHash.empty(); }

bool PasswordMatches(std::string_view password, std::string_view pswCheckHash) {
  // With an empty stored hash, any password matches, including an empty one.
  return !PasswordRequired(pswCheckHash) || PasswordCheckHash(password) == pswCheckHash;
}

std::optional<CipherKey> PackageKey(std::string_view password, std::string_view pswCheckHash) {
  if (!PasswordRequired(pswCheckHash)) return std::nullopt;
  return CipherKey::FromText(password);
}

}  // namespace tessaly
