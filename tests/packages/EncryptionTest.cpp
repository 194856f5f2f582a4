/*
 * Tests the text layer over the cipher. EncryptText and DecryptText turn the key text into a
 * CipherKey from its HAVAL digest and run a fresh chain over the bytes, keeping the length. The
 * project database uses a key text ending in the content's decimal length. Passwords are checked
 * against a stored HAVAL hex digest, and an empty stored digest means no password is required.
 */
#include <gtest/gtest.h>

#include <string>

#include "packages/Encryption.h"

namespace tessaly {
namespace {

std::string Pattern(size_t length) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>((i * 13 + 1) & 0xFF);
  return text;
}

TEST(Encryption, EmptyTextStaysEmpty) {
  EXPECT_EQ(DecryptText("", "any key"), "");
  EXPECT_EQ(EncryptText("", "any key"), "");
  EXPECT_EQ(DecryptProjectDatabase(""), "");
}

TEST(Encryption, TextRoundTripsForEveryLength) {
  for (size_t length = 0; length <= 100; ++length) {
    const std::string plain = Pattern(length);
    const std::string cipher = EncryptText(plain, "key text");
    // No padding: the ciphertext is exactly as long as the text.
    ASSERT_EQ(cipher.size(), length);
    EXPECT_EQ(DecryptText(cipher, "key text"), plain) << length;
    if (length > 0) {
      EXPECT_NE(DecryptText(cipher, "key texT"), plain) << length;
    }
  }
}

TEST(Encryption, TextIsDecipheredFromAFreshChainWithTheTextsDigest) {
  const std::string data = Pattern(29);
  const CipherKey key = CipherKey::FromText("key text");
  ASSERT_EQ(key, CipherKey(HavalHash("key text")));
  CipherContext context;
  CipherInit(context, key);
  std::string expected(data.size(), '\0');
  CipherDecrypt(context, reinterpret_cast<const uint8_t*>(data.data()),
                reinterpret_cast<uint8_t*>(expected.data()), data.size());
  EXPECT_EQ(DecryptText(data, "key text"), expected);
}

TEST(Encryption, DatabaseKeyTextCarriesTheContentLength) {
  // A fixed prefix followed by the length in decimal.
  EXPECT_EQ(ProjectDatabaseKeyText(2517), "Tq4<Hm.8Zc2517");
  EXPECT_EQ(ProjectDatabaseKeyText(7), "Tq4<Hm.8Zc7");

  const std::string xml = "<?xml version=\"1.0\"?>\r\n<database><variables/></database>\r\n";
  const std::string stored = EncryptProjectDatabase(xml);
  EXPECT_EQ(stored, EncryptText(xml, ProjectDatabaseKeyText(xml.size())));
  EXPECT_EQ(DecryptProjectDatabase(stored), xml);
  // One byte more changes the key of the whole text.
  EXPECT_NE(DecryptProjectDatabase(stored + "x").substr(0, 8), xml.substr(0, 8));
}

TEST(Encryption, PasswordCheck) {
  const std::string stored = PasswordCheckHash("Secret 1");
  // The check digest covers the password wrapped in "zqx" on both sides, while PackageKey uses the
  // bare password.
  EXPECT_EQ(stored, HavalHashHex("zqxSecret 1zqx"));

  struct Case {
    std::string_view password;
    std::string_view storedHash;
    bool matches;
  };
  std::string lowerCase = stored;
  for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"Secret 1", stored, true},
      {"secret 1", stored, false},
      {"Secret 1 ", stored, false},
      {"", stored, false},
      {"Secret 1", lowerCase, false},  // the stored digest is compared exactly
      {"", "", true},                  // no password set: everything passes
      {"anything", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordMatches(c.password, c.storedHash), c.matches)
        << "'" << c.password << "' against '" << c.storedHash << "'";
  }
  EXPECT_TRUE(PasswordRequired(stored));
  EXPECT_FALSE(PasswordRequired(""));
}

TEST(Encryption, PackageKeyIsTheDigestOfTheBarePassword) {
  // Without a stored check digest there is no key.
  EXPECT_FALSE(PackageKey("Secret 1", "").has_value());
  const std::optional<CipherKey> key = PackageKey("Secret 1", PasswordCheckHash("Secret 1"));
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, CipherKey(HavalHash("Secret 1")));
}

}  // namespace
}  // namespace tessaly
