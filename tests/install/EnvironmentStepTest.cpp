/*
 * Runs ApplyEnvironment over the database's and a package's environment variables, then checks the
 * user environment key, the Reboot variable, the recorded actions, the uninstall log and what a
 * rollback restores. Names and values are expanded from other variables before use, as "%EnvName%"
 * becomes APPHOME. A flAddPath value merges into the existing list instead of replacing it. With
 * the version set to win98, the same step edits AUTOEXEC.BAT instead of the registry.
 */
#include <gtest/gtest.h>

#include "database/Variables.h"
#include "install/Environment.h"
#include "platform/Registry.h"
#include "support/FileUtils.h"
#include "support/RegIni.h"
#include "tests/install/StepFixture.h"

namespace tessaly {
namespace {

class EnvironmentStepTest : public test::StepFixture {
 protected:
  // Appends an environment variable with the given flags and returns it, so that a test can still
  // set its Condition afterwards.
  TxoVariable& Variable(TxoVariables& list, std::string_view name, std::string_view value,
                        TxoFlags flags = {}) {
    TxoVariable& variable = list.Add();
    variable.SetName(std::string(name));
    variable.Value = value;
    variable.VarType = TxoVarType::vtEnvVar;
    variable.Flags = flags;
    return variable;
  }
  bool Apply() { return ApplyEnvironment(*database, *actions); }
  bool Reboot() { return GetVarBool(database.get(), "Reboot", false); }
  static std::string UserValue(std::string_view name) {
    return RegPathReadText(kUserEnvironmentKey, name, "<unset>");
  }
  static void UseWindowsVersion(std::string_view version) {
    ASSERT_TRUE(RegPathWriteString("HKCU\\Software\\Wine", "Version", version));
  }
};

TEST_F(EnvironmentStepTest, AnAddPathVariableMergesWithoutRegardToCase) {
  ASSERT_TRUE(RegPathWriteString(kUserEnvironmentKey, "PATH", "C:\\Windows;C:\\Tools"));
  SetVar(database.get(), "EnvName", "APPHOME");
  // Entries are trimmed and compared without regard to case. Here "c:\tools" matches the existing
  // "C:\Tools", " C:\App " is added once, and "C:\APP" is dropped as a duplicate.
  Variable(database->Variables, "Path", "c:\\tools; C:\\App ;C:\\APP", {TxoFlag::flAddPath});
  Variable(database->Variables, "%EnvName%", "C:\\App");
  Variable(package->Variables, "PATH", "C:\\TOOLS", {TxoFlag::flAddPath});  // nothing new
  ASSERT_TRUE(Apply());
  EXPECT_EQ(UserValue("PATH"), "C:\\Windows;C:\\Tools;C:\\App");
  EXPECT_EQ(UserValue("APPHOME"), "C:\\App");
  EXPECT_TRUE(Reboot());

  ASSERT_EQ(actions->Count(), 3u);
  const auto& path = static_cast<TInstallEnvVar&>(actions->Items(0));
  EXPECT_EQ(path.Value, "C:\\App");  // what the uninstaller takes out again: not the user's own
  EXPECT_EQ(path.OldValue, "C:\\Windows;C:\\Tools");
  EXPECT_TRUE(path.AddPath);
  EXPECT_EQ(static_cast<TInstallEnvVar&>(actions->Items(1)).Name, "APPHOME");
  // The last PATH added nothing, so it has nothing to take out at uninstall.
  EXPECT_EQ(Logged("EnvVars"), (std::vector<std::string>{"Path", "APPHOME"}));
  // The log keeps only the part this run added, C:\App, which is the value taken out at uninstall.
  EXPECT_EQ(IniReadString("C:\\uninstall\\install.log", "EnvVars", "PATH", ""), "C:\\App");

  // Rollback puts back the previous PATH and removes APPHOME entirely, since it had no value
  // before.
  actions->Rollback();
  EXPECT_EQ(UserValue("PATH"), "C:\\Windows;C:\\Tools");
  EXPECT_EQ(UserValue("APPHOME"), "<unset>");
}

TEST_F(EnvironmentStepTest, EveryVariableSetSetsRebootAndDontOverwriteSetsNone) {
  ASSERT_TRUE(RegPathWriteString(kUserEnvironmentKey, "APPHOME", "C:\\Old"));
  Variable(database->Variables, "APPHOME", "C:\\New", {TxoFlag::flDontOverwrite});
  // " ; " normalizes to an empty list, so the variable is not set and no action is recorded for
  // it.
  Variable(database->Variables, "LIB", " ; ", {TxoFlag::flAddPath});  // an empty list sets nothing
  TxoVariable& disabled = Variable(database->Variables, "OFF", "1");
  disabled.Condition = "never";
  ASSERT_TRUE(Apply());
  EXPECT_EQ(UserValue("APPHOME"), "C:\\Old");
  EXPECT_EQ(UserValue("LIB"), "<unset>");
  EXPECT_EQ(UserValue("OFF"), "<unset>");
  // No action and no Reboot result from a variable kept by flDontOverwrite, an empty list, or a
  // variable whose condition is not met.
  EXPECT_EQ(actions->Count(), 0u);
  EXPECT_FALSE(Reboot());

  // A second apply with a real list does set LIB, and that alone turns Reboot on.
  Variable(database->Variables, "LIB", "C:\\Lib", {TxoFlag::flAddPath});
  ASSERT_TRUE(Apply());
  EXPECT_TRUE(Reboot());
}

TEST_F(EnvironmentStepTest, OnWindows9xAutoexecBatChangesAndRollsBack) {
  UseWindowsVersion("win98");
  const std::string original = "@ECHO OFF\r\nSET PATH=C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\nSET TEMP=C:\\TEMP\r\n";
  MakeFile(OnC("AUTOEXEC.BAT"), original);
  MakeFolder(OnC("Program Files/My App"));
  Variable(database->Variables, "PATH", "C:\\Program Files\\My App;c:\\windows", {TxoFlag::flAddPath});
  Variable(database->Variables, "APPHOME", "C:\\Program Files\\My App");
  ASSERT_TRUE(Apply());
  const std::string text = ReadFile(OnC("AUTOEXEC.BAT"));
  // The new PATH entry is appended in its short form, while c:\windows is dropped as already
  // present. APPHOME gets a new SET line at the end and keeps its long name.
  EXPECT_EQ(text, "@ECHO OFF\r\nSET PATH=C:\\WINDOWS;C:\\WINDOWS\\COMMAND;" +
                      ShortPath("C:\\Program Files\\My App") +
                      "\r\nSET TEMP=C:\\TEMP\r\nSET APPHOME=C:\\Program Files\\My App\r\n");

  actions->Rollback();
  EXPECT_EQ(ReadFile(OnC("AUTOEXEC.BAT")), original);
}

TEST_F(EnvironmentStepTest, ValuesFromTheMachineStayWholeInTheUninstallLog) {
  SetVar(database.get(), "FromMachine", "\"C:\\a=b\";C:\\[x];");
  Variable(database->Variables, "LIB", "%FromMachine%", {TxoFlag::flAddPath});
  ASSERT_TRUE(Apply());
  // The trailing ";" is trimmed, but the quotes, "=" and brackets stay, both in the registry and
  // in the log.
  EXPECT_EQ(UserValue("LIB"), "\"C:\\a=b\";C:\\[x]");
  EXPECT_EQ(Logged("EnvVars"), std::vector<std::string>{"LIB"});
  EXPECT_EQ(IniReadString("C:\\uninstall\\install.log", "EnvVars", "LIB", ""),
            "\"C:\\a=b\";C:\\[x]");
}

TEST_F(EnvironmentStepTest, AVariableThatCannotBeSetStopsTheStep) {
  SetVar(database.get(), "FromMachine", "C:\\App\r\nC:\\Other");
  Variable(database->Variables, "FIRST", "1");
  Variable(database->Variables, "SECOND", "%FromMachine%");
  Variable(database->Variables, "THIRD", "3");
  // SECOND expands to a value with a line break and cannot be set. The step stops there, so THIRD
  // is never written, and FIRST is undone only by the rollback.
  EXPECT_FALSE(Apply());
  EXPECT_TRUE(errors.empty());  // no message
  EXPECT_EQ(UserValue("THIRD"), "<unset>");
  actions->Rollback();
  EXPECT_EQ(UserValue("FIRST"), "<unset>");
  EXPECT_EQ(UserValue("SECOND"), "<unset>");
}

}  // namespace
}  // namespace tessaly
