// The protections built on the cipher and the hash: project database texts, the installation
// password check and the key of encrypted package data and files.
//
// The password itself is never stored. The project database variable "PswCheckHash" holds
// HavalHashHex of the password wrapped as "zqx" + password + "zqx"; the key of the package data is
// the digest of the bare password. The database layer passes these values in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "packages/Cipher.h"

namespace tessaly {

// `data` deciphered with the key HavalHash(keyText) from a fresh chain; the same length. Empty data
// comes back unchanged without hashing.
std::string DecryptText(std::string_view data, std::string_view keyText);
// The inverse of DecryptText.
std::string EncryptText(std::string_view data, std::string_view keyText);

// The key text of a project or package database of `length` bytes: "Tq4<Hm.8Zc" and the length in
// decimal digits.
std::string ProjectDatabaseKeyText(size_t length);
// The XML text of a database file's whole content, and the inverse.
std::string DecryptProjectDatabase(std::string_view content);
std::string EncryptProjectDatabase(std::string_view xml);

// The value an installer stores in "PswCheckHash" for `password`.
std::string PasswordCheckHash(std::string_view password);
// True when the installation is locked by a password: `pswCheckHash` is not empty.
bool PasswordRequired(std::string_view pswCheckHash);
// True when no password is required, or `password` gives exactly the stored upper-case digest.
bool PasswordMatches(std::string_view password, std::string_view pswCheckHash);
// The key of encrypted package data and files when a password is required (the digest of the
// password as entered, without the wrapping); nothing otherwise.
std::optional<CipherKey> PackageKey(std::string_view password, std::string_view pswCheckHash);

}  // namespace tessaly
