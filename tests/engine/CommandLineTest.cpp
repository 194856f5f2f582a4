#include "engine/CommandLine.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(CommandLine, ResumeFolder) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {{"setup", "/RESUME:C:\\Temp\\X"}, "C:\\Temp\\X"},
      {{"setup", "-resume:\"C:\\Temp\\X\""}, "C:\\Temp\\X"},
      {{"setup", "/s", "-Resume:/tmp/a b", "/resume:other"}, "/tmp/a b"},  // the first one wins
      {{"setup", "/resume:\"C:\\open"}, "C:\\open"},
      {{"setup", "/resume:"}, ""},
      {{"setup", "resume:C:\\x"}, std::nullopt},   // no switch character
      {{"setup", "/resum:C:\\x"}, std::nullopt},
      {{"/resume:C:\\x"}, std::nullopt},           // argument 0 is the program
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLine(c.arguments).ResumeFolder(), c.folder) << c.arguments.back();
  }
}

TEST(CommandLine, SwitchesAndParameters) {
  const CommandLine line({"C:\\setup.exe", "-REPAIR", "MyApp", "/S"});
  EXPECT_TRUE(line.IsRepair());
  EXPECT_TRUE(line.IsSilent());
  EXPECT_FALSE(line.HasSwitch("resume:"));
  EXPECT_EQ(line.ParamCount(), 3u);
  EXPECT_EQ(line.Param(0), "C:\\setup.exe");
  EXPECT_EQ(line.Param(2), "MyApp");
  EXPECT_EQ(line.Param(9), "");
  const CommandLine plain({"setup", "s", "/silent"});
  EXPECT_FALSE(plain.IsSilent());
  EXPECT_EQ(CommandLine().ParamCount(), 0u);
}

}  // namespace
}  // namespace tessaly
