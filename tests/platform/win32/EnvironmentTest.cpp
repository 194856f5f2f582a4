/*
 * Tests Windows-style environment calls. Names match regardless of case, and 1000-character values
 * round-trip. Expansion leaves unset names and a lone % as written. Empty names or names
 * containing '=' are refused, and removing an absent variable still succeeds.
 */
#include "platform/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The environment functions over Windows' own, as the engine's callers use them.
namespace tessaly::host {
namespace {

TEST(WindowsEnvironment, SetReadExpandAndRemove) {
  ASSERT_TRUE(SetEnvironmentVariable("TESSALY_Mixed", std::string_view("one")));
  EXPECT_EQ(GetEnvironmentVariable("tessaly_mixed"), "one");  // names without regard to case
  ASSERT_TRUE(SetEnvironmentVariable("TESSALY_LONG", std::string_view(std::string(1000, 'x'))));
  EXPECT_EQ(GetEnvironmentVariable("TESSALY_LONG")->size(), 1000u);
  // Only %TESSALY_MIXED% is set, so it alone is replaced.
  EXPECT_EQ(ExpandEnvironmentStrings("[%TESSALY_MIXED%] %TESSALY_UNSET% %"), "[one] %TESSALY_UNSET% %");
  EXPECT_EQ(ExpandEnvironmentStrings("%TESSALY_LONG%"), std::string(1000, 'x'));
  const auto lines = EnvironmentStrings();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TESSALY_Mixed=one"), lines.end());

  EXPECT_FALSE(SetEnvironmentVariable("", std::string_view("x")));
  EXPECT_FALSE(SetEnvironmentVariable("A=B", std::string_view("x")));
  EXPECT_TRUE(SetEnvironmentVariable("TESSALY_MIXED", std::nullopt));
  EXPECT_EQ(GetEnvironmentVariable("TESSALY_Mixed"), std::nullopt);
  EXPECT_TRUE(SetEnvironmentVariable("TESSALY_MIXED", std::nullopt));  // already gone
}

}  // namespace
}  // namespace tessaly::host
