/*
 * Tests the engine's environment calls against the host process environment. Names match
 * regardless of case while the host keeps its own spelling, values cross the boundary as ANSI text
 * on the engine side and UTF-8 on the host, and %NAME% expansion follows Windows rules. The
 * fixture removes every variable the tests touch, so one test's settings cannot reach another.
 */
#include "platform/Environment.h"

#include <stdlib.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/Codepage.h"

namespace tessaly::host {
namespace {

// Variables of this test only, removed again afterwards.
class EnvironmentTest : public ::testing::Test {
 protected:
  // TearDown runs even after a failed assertion, so this list must hold every spelling a test may
  // create.
  void TearDown() override {
    for (const char* name : {"TESSALY_Mixed_Case", "TESSALY_A", "TESSALY_B", "TESSALY_NEW", "tessaly_new", "TESSALY_TEXT"}) unsetenv(name);
  }
};

TEST_F(EnvironmentTest, NamesIgnoreCaseAndKeepTheHostsSpelling) {
  setenv("TESSALY_Mixed_Case", "host", 1);
  EXPECT_EQ(GetEnvironmentVariable("tessaly_mixed_case"), "host");
  // The engine's upper-case spelling updates the existing host variable in place rather than
  // adding a second one, as the next two checks show.
  ASSERT_TRUE(SetEnvironmentVariable("TESSALY_MIXED_CASE", "engine"));
  EXPECT_STREQ(getenv("TESSALY_Mixed_Case"), "engine");  // children see the name they know
  EXPECT_EQ(getenv("TESSALY_MIXED_CASE"), nullptr);

  ASSERT_TRUE(SetEnvironmentVariable("tessaly_new", ""));
  EXPECT_EQ(GetEnvironmentVariable("TESSALY_NEW"), "");  // set, and empty
  // std::nullopt removes the variable, unlike the empty string above, which leaves it set.
  ASSERT_TRUE(SetEnvironmentVariable("TESSALY_New", std::nullopt));
  EXPECT_FALSE(GetEnvironmentVariable("tessaly_new"));
  EXPECT_EQ(getenv("tessaly_new"), nullptr);

  // An empty name and a name holding '=' are refused, since '=' separates name from value in an
  // environment string.
  EXPECT_FALSE(SetEnvironmentVariable("", "x"));
  EXPECT_FALSE(SetEnvironmentVariable("A=B", "x"));
  EXPECT_FALSE(GetEnvironmentVariable(""));
}

TEST_F(EnvironmentTest, ValuesAreAnsiAtTheBoundary) {
  ASSERT_TRUE(SetAnsiCodePage(1252));
  ASSERT_TRUE(SetEnvironmentVariable("TESSALY_TEXT", "caf\xE9"));
  // Under page 1252, byte 0xE9 is e acute. It is stored on the host as its UTF-8 pair C3 A9 and
  // converted back when read.
  EXPECT_STREQ(getenv("TESSALY_TEXT"), "caf\xC3\xA9");
  EXPECT_EQ(GetEnvironmentVariable("TESSALY_TEXT"), "caf\xE9");
  const std::vector<std::string> lines = EnvironmentStrings();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TESSALY_TEXT=caf\xE9"), lines.end());
}

TEST_F(EnvironmentTest, ExpansionAsWindowsDoesIt) {
  setenv("TESSALY_A", "alpha", 1);
  setenv("TESSALY_B", "%TESSALY_A%", 1);
  // A name found in any case is replaced, and its value is not expanded again. An unknown name
  // keeps its percent signs, and a lone % is copied. In "%TESSALY_MISSING%TESSALY_A%" the first
  // pair names nothing, so its opening % is copied and its closing % starts the reference that
  // becomes alpha.
  const std::pair<const char*, const char*> cases[] = {
      {"%tessaly_a%\\bin", "alpha\\bin"},
      {"[%TESSALY_B%]", "[%TESSALY_A%]"},  // one level only
      {"%TESSALY_MISSING%", "%TESSALY_MISSING%"},
      {"%TESSALY_MISSING%TESSALY_A%", "%TESSALY_MISSINGalpha"},  // the closing % opens again
      {"100%", "100%"},
      {"%%", "%%"},
      {"50% of %TESSALY_A%", "50% of alpha"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ExpandEnvironmentStrings(text), expected) << text;
}

}  // namespace
}  // namespace tessaly::host
