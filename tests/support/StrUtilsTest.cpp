/*
 * Table-driven checks of the string helpers: words over a set of delimiter characters, name=value
 * splitting, replacement, wildcard matching, command-line switches and tokens, hex reading, and
 * integer parsing with a default. The cases pin the edges: empty input, indices out of range,
 * values too large for 32 bits and stray characters each give the fallback or an empty result.
 */
#include "support/StrUtils.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(StrUtils, WordsSkipRepeatedDelimiters) {
  // Words are counted from 1. In ",,alpha,,beta gamma," alpha starts at index 2 and beta at index
  // 9, so WordPosition(2) is 9; word 0 and word 4 do not exist.
  const std::string_view text = ",,alpha,,beta gamma,";
  EXPECT_EQ(WordCount(text, ", "), 3u);
  EXPECT_EQ(ExtractWord(1, text, ", "), "alpha");
  EXPECT_EQ(ExtractWord(3, text, ", "), "gamma");
  EXPECT_EQ(ExtractWord(4, text, ", "), "");
  EXPECT_EQ(ExtractWord(0, text, ", "), "");
  EXPECT_EQ(WordPosition(2, text, ", "), 9u);
  EXPECT_EQ(WordCount("", ","), 0u);
}

TEST(StrUtils, NameValueSplitsAtTheFirstEquals) {
  EXPECT_EQ(SplitNameValue("a=b=c"), std::make_pair(std::string("a"), std::string("b=c")));
  EXPECT_EQ(SplitNameValue("plain"), std::make_pair(std::string("plain"), std::string()));
}

TEST(StrUtils, ReplaceAllDoesNotRescanTheReplacement) {
  // The first "aa" becomes "a" and scanning resumes after it at the third "a", giving "aa";
  // scanning the output again would give "a".
  EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAll("x||y||", "||", "\r\n"), "x\r\ny\r\n");
  // An empty search text changes nothing.
  EXPECT_EQ(ReplaceAll("abc", "", "z"), "abc");
}

TEST(StrUtils, WildcardMatching) {
  struct Case {
    const char* text;
    const char* pattern;
    bool ignoreCase;
    bool matches;
  };
  // "abcabd" against "*abd" needs the star to try again after "ab" first matches at the start;
  // "a**c" shows that repeated stars act as one.
  const Case cases[] = {
      {"setup.exe", "*.exe", false, true},   {"setup.EXE", "*.exe", false, false},
      {"setup.EXE", "*.exe", true, true},    {"a", "?", false, true},
      {"", "*", false, true},                {"", "?", false, false},
      {"abcabd", "*abd", false, true},       {"resume:C:\\x", "resume:*", true, true},
      {"abc", "a**c", false, true},          {"abc", "a*d", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.text, c.pattern, c.ignoreCase), c.matches) << c.text << " " << c.pattern;
  }
}

TEST(StrUtils, SwitchTest) {
  EXPECT_TRUE(IsSwitch("/repair", "repair"));
  EXPECT_TRUE(IsSwitch("-REPAIR", "repair"));
  EXPECT_FALSE(IsSwitch("repair", "repair"));
  // A lone "/" with an empty name is not a switch.
  EXPECT_FALSE(IsSwitch("/", ""));
  EXPECT_TRUE(IsSwitch("-s", "s"));
}

TEST(StrUtils, CommandLineSplitting) {
  // Quotes group text and are dropped, also in the middle of a token, so -x"y z" becomes -xy z;
  // tabs separate like spaces.
  const auto tokens = SplitCommandLine("  \"C:\\Program Files\\a.exe\" /s\t-x\"y z\"  ");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], "C:\\Program Files\\a.exe");
  EXPECT_EQ(tokens[1], "/s");
  EXPECT_EQ(tokens[2], "-xy z");
  EXPECT_TRUE(SplitCommandLine(" \t ").empty());
}

TEST(StrUtils, HexReading) {
  EXPECT_EQ(HexToInt("1A", 7), 26);
  // ffffffff fills 32 bits and comes back as -1; a 0x prefix and a ninth digit both give the
  // default.
  EXPECT_EQ(HexToInt("ffffffff", 7), -1);
  EXPECT_EQ(HexToInt("", 7), 7);
  EXPECT_EQ(HexToInt("0x1A", 7), 7);
  EXPECT_EQ(HexToInt("100000000", 7), 7);
}

TEST(StrUtils, IntegerConversionFallsBackOnAnythingElse) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},           {"-12", -12},          {"+7", 7},          {"  5", 5},
      {"$1F", 31},          {"0x10", 16},          {"X10", 16},        {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},                  {"-2147483648", INT32_MIN},
      {"2147483648", 99},   {"$100000000", 99},    {"", 99},           {"-", 99},
      {"5 ", 99},           {"1.5", 99},           {"abc", 99},        {"$", 99},
  };
  // Decimal, or hex after $, 0x or X; leading blanks pass but a trailing one fails, values beyond
  // 32 bits fall back to 99, and $FFFFFFFF wraps to -1.
  for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text, 99), c.value) << c.text;
}

}  // namespace
}  // namespace tessaly
