/*
 * Tests HAVAL with two finalisations. HavalInit, HavalUpdate and HavalFinal carry one context
 * through any number of updates, and the padding argument picks the published or the installer's
 * ending. HavalHash and HavalHashHex use the installer's ending, which a final block built by hand
 * with HavalCompress confirms.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "packages/Haval.h"

namespace tessaly {
namespace {

// Lower-case hex; the three-char buffer holds two digits and the terminator.
std::string ToHex(std::span<const uint8_t> bytes) {
  std::string hex;
  char digits[3];
  for (const uint8_t byte : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    hex += digits;
  }
  return hex;
}

// Starts 7, 38, 69 and repeats every 256 bytes.
std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

// Feeds the listed piece sizes in order, then the rest in one call; the pieces must not add up to
// more than the message.
std::string Digest(std::string_view message, HavalPadding padding,
                   std::initializer_list<size_t> pieces = {}) {
  HavalContext context;
  HavalInit(context);
  size_t offset = 0;
  for (const size_t piece : pieces) {
    HavalUpdate(context, message.data() + offset, piece);
    offset += piece;
  }
  HavalUpdate(context, message.data() + offset, message.size() - offset);
  HavalDigest digest;
  HavalFinal(context, digest, padding);
  return ToHex(digest);
}

// With the published finalisation the digests are those of HAVAL-256/5 everywhere else (the
// values of the algorithm's authors, and PHP's hash("haval256,5", ...) for the patterns).
TEST(Haval, PublishedFinalisationGivesTheReferenceDigests) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // Lengths straddle 118 and 128, and again one block later at 246 and 256, where the final block
  // changes shape.
  const Case cases[] = {
      {"", "be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330"},
      {"a", "de8fd5ee72a5e4265af0a756f4e1a1f65c9b2b2f47cf17ecf0d1b88679a3e22f"},
      {"HAVAL", "153d2c81cd3c24249ab7cd476934287af845af37f53f51f5c7e2be99ba28443f"},
      {"0123456789", "357e2032774abbf5f04d5f1dec665112ea03b23e6e00425d0df75ea155813126"},
      {"abcdefghijklmnopqrstuvwxyz",
       "c9c7d8afa159fd9e965cb83ff5ee6f58aeda352c0eff005548153a61551c38ee"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "b45cb6e62f2b1320e4f8f1b0b273d45add47c321fd23999dcf403ac37636d963"},
      {Pattern(1), "47d3a795bc7a66ad36646107c564ef9af25dc89751e2c6344be9c69740218a87"},
      {Pattern(117), "e69bec544b41a27d7d65f26b8a65a561f92c30f7912a4844cf96fc6bc901675b"},
      {Pattern(118), "b5c4358c0570932e4f6ea8e29f60f9d5f8b819ce13792da3441e6636bbe6e957"},
      {Pattern(119), "b72e7b50964ac7d9b0868f150802857318b32cf5b843afa5df60303d4b2a8373"},
      {Pattern(127), "30fc5bfba12ffa829ec657e4c71ba86effedd605eb9044969538df03a938d75e"},
      {Pattern(128), "2e67ae16fc2bbaaf2f1d6ecf473a93679c3b2e8f8f7379b80e5bfca4524b8cdf"},
      {Pattern(129), "151f673a64416184221f7f4c3671361cb18e8a35e501d2a4a5b0fafffa63f845"},
      {Pattern(245), "3130dbc23d1573fc9a0614396cdf7bff449c52e9960c13b9917e192bfda8f65e"},
      {Pattern(246), "23a380590fe7ca0ed05b994e9145dbda12506004544ab73a9625c04620f7bbe0"},
      {Pattern(247), "4142f7ed2ecec5e1afa0d5158d4a08c9ff9bc14c707a913ddad5c7fcf942d17f"},
      {Pattern(256), "3019a8f4907e290dfe10d872c7a0d1eb6a5f895f3efd5dae7313043bc510a48e"},
      {Pattern(1000), "0fffc5dfb18943c6e6876a19021960479f3409a029e60dbee2dcde263a9642ee"},
      {Pattern(100000), "df35a25474285cd2d780425b79b8a58b17d9ee228ef381649a1c3e42a55947dc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Digest(c.message, HavalPadding::kPublished), c.digest)
        << c.message.size() << " bytes";
  }
}

// The installer's final block, laid out by hand: the message tail, the marker 0x80 (a block of its
// own when it lies beyond byte 118, overwritten when it lies on it), 0x29 and 0x40 at bytes 118 and
// 119, and the bit count.
std::string InstallerDigestByHand(std::string_view message) {
  std::array<uint32_t, 8> chain = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344,
                                   0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89};
  // Whole 128-byte blocks are compressed first; 300 bytes gives two blocks and a 44-byte tail.
  const size_t whole = message.size() / 128 * 128;
  for (size_t offset = 0; offset < whole; offset += 128) {
    HavalCompress(chain, reinterpret_cast<const uint8_t*>(message.data()) + offset);
  }
  const size_t fill = message.size() - whole;
  std::vector<uint8_t> block(128, 0);
  std::copy(message.begin() + whole, message.end(), block.begin());
  // A 44-byte tail puts the marker at byte 44. A 119-byte tail puts it past byte 118, so that
  // block is compressed and a zeroed block takes the trailer.
  block[fill] = 0x80;
  if (fill > 118) {
    HavalCompress(chain, block.data());
    block.assign(128, 0);
  }
  block[118] = 0x29;
  block[119] = 0x40;
  const uint64_t bits = uint64_t{message.size()} * 8;
  // Little-endian bit count; 300 bytes gives 2400 = 0x960, written 0x60, 0x09, then zeros.
  for (size_t i = 0; i < 8; ++i) block[120 + i] = static_cast<uint8_t>(bits >> (8 * i));
  HavalCompress(chain, block.data());

  std::vector<uint8_t> digest;
  for (const uint32_t word : chain) {
    for (size_t i = 0; i < 4; ++i) digest.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  return ToHex(digest);
}

// Lengths around the trailer: at 118 the trailer overwrites the marker, from 119 on the marker
// needs a block of its own.
TEST(Haval, InstallerFinalisationMarksTheEndWith0x80) {
  for (const size_t length : {0, 5, 117, 118, 119, 127, 128, 129, 246, 300}) {
    const std::string message = Pattern(length);
    const std::string expected = InstallerDigestByHand(message);
    EXPECT_EQ(ToHex(HavalHash(message)), expected) << length << " bytes";
    // The two finalisations must differ at every tested length.
    EXPECT_NE(Digest(message, HavalPadding::kPublished), expected) << length << " bytes";
  }
}

TEST(Haval, UpdatesInPiecesGiveTheDigestOfTheWhole) {
  const std::string message = Pattern(1000);
  for (const HavalPadding padding : {HavalPadding::kInstaller, HavalPadding::kPublished}) {
    const std::string whole = Digest(message, padding);
    // Pieces cross block boundaries and include zero; 118 then 1 fills the buffer up to the
    // trailer before the next byte.
    EXPECT_EQ(Digest(message, padding, {1, 7, 127, 128, 129, 0, 200}), whole);
    EXPECT_EQ(Digest(message, padding, {128, 128, 128}), whole);
    EXPECT_EQ(Digest(message, padding, {118, 1}), whole);
  }
}

// HavalHashHex is HavalHash's bytes in order as 64 upper-case hex digits.
TEST(Haval, HexDigestIsUpperCaseFirstByteFirst) {
  for (const std::string_view text : {"", "zqxsecretzqx", "Tq4<Hm.8Zc2517"}) {
    const std::string hex = HavalHashHex(text);
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    std::string lower = ToHex(HavalHash(text));
    for (char& c : lower) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(hex, lower);
  }
  // Pinned so that a change of the finalisation cannot pass unnoticed.
  EXPECT_EQ(HavalHashHex(""), "5981D3F8CCE7F5674752595F4AD24C184BA1C738C986D4D2EDDF2BD86C3F8679");
}

// HavalFinal, here with its default padding, leaves chain, buffer and counters at zero, not at
// starting values, so the context needs HavalInit again before reuse.
TEST(Haval, FinalZeroesTheContext) {
  HavalContext context;
  HavalInit(context);
  HavalUpdate(context, "abc", 3);
  HavalDigest digest;
  HavalFinal(context, digest);
  const HavalContext zero{};
  EXPECT_EQ(context.chain, zero.chain);
  EXPECT_EQ(context.buffer, zero.buffer);
  EXPECT_EQ(context.bitCountLow, 0u);
  EXPECT_EQ(context.fillCount, 0u);
}

}  // namespace
}  // namespace tessaly
