/*
 * Checks command-line parsing: the resume folder, the repair and silent switches, positional
 * parameters, values after a colon, NAME=VALUE assignments and unknown switches. A switch starts
 * with '/' or '-' and matches without regard to case, and argument 0 is the program.
 */
#include "engine/CommandLine.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(CommandLine, ResumeFolder) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> folder;
  };
  // Quotes are removed from the value, even an opening quote that is never closed.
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
  // ParamCount leaves out argument 0 while Param(0) still returns it, and an index out of range
  // gives an empty string.
  EXPECT_EQ(line.ParamCount(), 3u);
  EXPECT_EQ(line.Param(0), "C:\\setup.exe");
  EXPECT_EQ(line.Param(2), "MyApp");
  EXPECT_EQ(line.Param(9), "");
  const CommandLine plain({"setup", "s", "/silent"});
  // Neither 's', which has no switch character, nor '/silent' is the silent switch.
  EXPECT_FALSE(plain.IsSilent());
  EXPECT_EQ(CommandLine().ParamCount(), 0u);
}

// The switches of unattended runs: values after a colon, NAME=VALUE arguments, and what the engine
// does not know.
TEST(CommandLine, UnattendedSwitchesAssignmentsAndUnknownSwitches) {
  const CommandLine line({"setup", "/s", "/LOG:\"C:\\a b.log\"", "-password:s3cret", "InstallPath=C:\\Apps\\X",
                          "Features=\"Main,Docs\"", "/repair", "MyApp", "=x", "a b=c", "C:\\x=y", "/bogus",
                          "-logs:x", "/settings:/tmp/a.sss", "/resume:C:\\r"});
  EXPECT_EQ(line.LogFile(), "C:\\a b.log");
  EXPECT_EQ(line.SwitchValue("password"), "s3cret");
  EXPECT_EQ(line.SwitchValue("settings"), "/tmp/a.sss");
  // The name must match whole, so 'lo' does not find LOG.
  EXPECT_EQ(line.SwitchValue("lo"), std::nullopt);
  EXPECT_EQ(CommandLine({"setup", "/s"}).LogFile(), std::nullopt);
  // '=x', 'a b=c' and 'C:\x=y' are not taken as assignments, and quotes are removed from the
  // values.
  EXPECT_EQ(line.Assignments(), (std::vector<std::pair<std::string, std::string>>{
                                    {"InstallPath", "C:\\Apps\\X"}, {"Features", "Main,Docs"}}));
  // '-logs:x' is unknown because LOG matches only as a whole name.
  EXPECT_EQ(line.UnknownSwitches(), (std::vector<std::string>{"/bogus", "-logs:x"}));
  EXPECT_TRUE(CommandLine({"setup", "-S", "/Repair", "x"}).UnknownSwitches().empty());
}

}  // namespace
}  // namespace tessaly
