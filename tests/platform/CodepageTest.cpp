#include "platform/Codepage.h"

#include <gtest/gtest.h>

namespace tessaly::host {
namespace {

TEST(Codepage, Windows1252RoundTripsThroughUtf8) {
  ASSERT_TRUE(SetAnsiCodePage(1252));
  const std::string ansi = "caf\xE9 \x80 \x9F";  // é, the euro sign, Ÿ
  EXPECT_EQ(AnsiToUtf8(ansi), "caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8");
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi);
  EXPECT_EQ(Utf8ToAnsi("\xD0\x96"), "?");  // Cyrillic Zhe has no place in 1252
}

TEST(Codepage, CaseRulesFollowTheCodePage) {
  ASSERT_TRUE(SetAnsiCodePage(1252));
  EXPECT_EQ(AnsiUpper("abc\xE9\xFF"), "ABC\xC9\x9F");
  EXPECT_TRUE(AnsiSameText("Program Files", "PROGRAM FILES"));
  EXPECT_LT(AnsiCompareText("a", "B"), 0);
  EXPECT_LT(AnsiCompareText("ab", "abc"), 0);

  ASSERT_TRUE(SetAnsiCodePage(1251));
  EXPECT_EQ(AnsiUpper("\xE6"), "\xC6");  // Cyrillic zhe
  EXPECT_EQ(AnsiToUtf8("\xC6"), "\xD0\x96");
  ASSERT_TRUE(SetAnsiCodePage(1252));
}

// The Hebrew and Vietnamese pages combine marks with the letter before them, so their converters
// wait for what follows a letter; the last letter of a text is never lost.
TEST(Codepage, TheLastLetterSurvivesPagesThatCombineMarks) {
  EXPECT_EQ(AnsiToUtf16("x\xF4", 1255), u"x\u05E4");
  EXPECT_EQ(AnsiToUtf16("\xF4", 1255), u"\u05E4");
  EXPECT_EQ(AnsiToUtf16("\x8C", 1258), u"\u0152");
  EXPECT_EQ(AnsiToUtf16("a\xC3", 1258), u"a\u0102");
}

TEST(Codepage, DoubleByteTrailBytesKeepTheirCase) {
  ASSERT_TRUE(SetAnsiCodePage(932));
  // "\x83\x61" is one Katakana character whose trail byte looks like "a".
  EXPECT_EQ(AnsiUpper("a\x83\x61" "b"), "A\x83\x61" "B");
  EXPECT_NE(AnsiCompareText("\x83\x61", "\x83\x41"), 0);
  EXPECT_TRUE(AnsiSameText("x\x83\x61", "X\x83\x61"));
  ASSERT_TRUE(SetAnsiCodePage(1252));
}

TEST(Codepage, UnknownCodePageFallsBackTo1252) {
  EXPECT_FALSE(SetAnsiCodePage(12345));
  EXPECT_EQ(AnsiCodePage(), 1252u);
}

TEST(Codepage, Utf16KeepsSupplementaryCharactersAndReplacesBadInput) {
  const std::string smile = "x\xF0\x9F\x98\x80y";
  const std::u16string wide = Utf8ToUtf16(smile);
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[1], 0xD83D);
  EXPECT_EQ(Utf16ToUtf8(wide), smile);
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");  // an overlong "/"
  EXPECT_EQ(Utf16ToUtf8(u"\xD800z"), "\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace tessaly::host
