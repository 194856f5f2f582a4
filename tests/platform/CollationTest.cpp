#include "platform/Collation.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/Codepage.h"

namespace tessaly::host {
namespace {

struct Order {
  const char* a;  // ANSI text of the case's code page
  const char* b;
  int expected;   // the sign of the comparison
  const char* why;
};

// The orders of Windows' default table (cross-checked against CompareStringA under Wine), in code
// page 1252 unless a case says otherwise.
const Order kWindows1252[] = {
    {"", "", 0, "two empty texts tie"},
    {"", "a", -1, "the empty text comes first"},
    {"", "\xAD", 0, "a soft hyphen counts for nothing"},
    {"a", "A", 0, "case never counts"},
    {"Setup", "sETUP", 0, "case never counts in longer texts"},
    {"abc", "ABD", -1, "letters in alphabetical order"},
    {"B", "a", 1, "case does not put capitals first"},
    {"ab", "a", 1, "a prefix comes first"},
    {"9", "a", -1, "digits before letters"},
    {"10", "9", -1, "digits compare one by one, not as numbers"},
    {"!", "1", -1, "punctuation before digits"},
    {"_", "a", -1, "the underscore before letters"},
    {"[", "a", -1, "brackets before letters"},
    {"{", "a", -1, "braces before letters"},
    {"~", "a", -1, "the tilde before letters"},
    {"_", "[", 1, "punctuation in its own order, not by code"},
    {"+", "$", 1, "symbols after punctuation"},
    {" ", "!", -1, "the space first of all punctuation"},
    {"\xE4", "a", 1, "an accented letter after its base letter"},
    {"\xE4", "b", -1, "an accented letter before the next letter"},
    {"\xC4", "\xE4", 0, "accented capitals tie with their small letters"},
    {"\xE1", "\xE0", -1, "acute before grave"},
    {"\xE4" "z", "ab", 1, "base letters count before accents"},
    {"\xE4" "a", "a\xE4", 1, "the first accent decides among equal letters"},
    {"\xE9", "f", -1, "e acute before f"},
    {"\xC6", "AE", 0, "the ligature is its two letters"},
    {"\xDF", "ss", 0, "sharp s is ss"},
    {"\xDF", "st", -1, "sharp s sorts as ss"},
    {"1", "\xB9", -1, "a superscript digit after its digit"},
    {"\xBD", "1", -1, "one half before one"},
    {"coop", "co-op", -1, "a hyphen only breaks the tie"},
    {"co-op", "cop", -1, "a hyphen does not separate letters"},
    {"-ab", "a-b", 1, "of two hyphens, the one further on sorts first"},
    {"a-b", "a'b", 1, "the apostrophe before the hyphen"},
    {"a\x96" "b", "a-b", 1, "the en dash after the hyphen"},
};

class CollationTest : public ::testing::TestWithParam<Order> {
 protected:
  void SetUp() override { ASSERT_TRUE(SetAnsiCodePage(1252)); }
};

int SignOf(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

TEST_P(CollationTest, OrdersAsWindows) {
  const Order& order = GetParam();
  EXPECT_EQ(SignOf(CompareStringIgnoreCase(order.a, order.b)), order.expected) << order.why;
  EXPECT_EQ(SignOf(CompareStringIgnoreCase(order.b, order.a)), -order.expected) << order.why;
  const int byKeys = SignOf(CompareStringSortKey(order.a).compare(CompareStringSortKey(order.b)));
  EXPECT_EQ(byKeys, order.expected) << "sort keys: " << order.why;
}

INSTANTIATE_TEST_SUITE_P(Windows1252, CollationTest, ::testing::ValuesIn(kWindows1252));

TEST(Collation, OtherSingleByteCodePagesUseTheSameOrder) {
  ASSERT_TRUE(SetAnsiCodePage(1250));
  EXPECT_EQ(CompareStringIgnoreCase("\xE8", "c"), 1);    // c caron after c
  EXPECT_EQ(CompareStringIgnoreCase("\xE8", "d"), -1);   // and before d
  EXPECT_EQ(CompareStringIgnoreCase("\xB3", "L"), 1);    // l stroke after l
  EXPECT_EQ(CompareStringIgnoreCase("\xA3", "\xB3"), 0);
  EXPECT_EQ(CompareStringIgnoreCase("\xA2", "\xB0"), -1);  // spacing breve before degree sign
  ASSERT_TRUE(SetAnsiCodePage(1251));
  EXPECT_EQ(CompareStringIgnoreCase("\xB8", "\xE5"), 1);   // io after ie
  EXPECT_EQ(CompareStringIgnoreCase("\xB8", "\xE6"), -1);  // and before zhe
  EXPECT_EQ(CompareStringIgnoreCase("\xC6", "\xE6"), 0);   // ZHE and zhe
  EXPECT_EQ(CompareStringIgnoreCase("z", "\xE0"), -1);     // Latin before Cyrillic
  ASSERT_TRUE(SetAnsiCodePage(1253));
  EXPECT_EQ(CompareStringIgnoreCase("\xDC", "\xE1"), 1);   // alpha tonos after alpha
  EXPECT_EQ(CompareStringIgnoreCase("\xF2", "\xF3"), 0);   // final sigma is sigma
  ASSERT_TRUE(SetAnsiCodePage(1252));
}

// Ideographs have no place in the table: they follow all letters, by their Unicode values, and a
// double-byte text still orders its Latin letters by the table.
TEST(Collation, DoubleByteTextsCompareByCharacters) {
  ASSERT_TRUE(SetAnsiCodePage(932));
  const std::string ichi = "\x88\xEA";  // U+4E00
  const std::string ni = "\x93\xF1";    // U+4E8C
  EXPECT_EQ(CompareStringIgnoreCase(ichi, ni), -1);
  EXPECT_EQ(CompareStringIgnoreCase("z", ichi), -1);
  EXPECT_EQ(CompareStringIgnoreCase("a" + ichi, "A" + ichi), 0);
  EXPECT_EQ(CompareStringIgnoreCase("\x83\x61", "\x83\x41"), 1);  // trail bytes are no letters
  ASSERT_TRUE(SetAnsiCodePage(1252));
}

}  // namespace
}  // namespace tessaly::host
