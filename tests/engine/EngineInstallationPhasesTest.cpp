#include "engine/phases/EngineInstallationPhases.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

class EngineInstallationPhasesTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    runLog_ = temp_.path() + "/runs.log";
    const std::string program = OnC("tools/prog.exe");
    MakeFile(program, "#!/bin/sh\necho \"$*\" >> '" + runLog_ + "'\nexit \"${1:-0}\"\n");
    chmod(program.c_str(), 0755);
    CreateDatabaseGlobals();
  }
  void TearDown() override {
    FreeDatabaseGlobals();
    MachineFixture::TearDown();
  }

  test::FreshRunState runState_;
  std::string runLog_;
};

std::string RunItem(const char* arg, const char* extra = "whenstart='before_dialogs'") {
  return std::string("<runapp cmdline='C:\\tools\\prog.exe' arg='") + arg + "' " + extra + "/>";
}

// The main package's components in order, only their programs due before the dialogs, ending at the
// first run that fails.
TEST_F(EngineInstallationPhasesTest, ProgramsBeforeDialogsRunOverTheMainPackagesComponents) {
  TXMLTag project;
  project.Parse(
      "<xo2project><components><component id='Top'><runapps>" + RunItem("0 database") +
      "</runapps></component></components><packages><package filename='setup'><components>"
      "<component id='A'><runapps>" + RunItem("0 A-later", "whenstart='after_install'") +
      RunItem("0 A") + "</runapps></component>"
      "<component id='B'><runapps>" + RunItem("3 B", "whenstart='before_dialogs' flags='check_exitcode'") +
      "</runapps></component>"
      "<component id='C'><runapps>" + RunItem("0 C") + "</runapps></component>"
      "</components></package></packages></xo2project>");
  MainDatabase->Merge(project);
  EngineInstallationPhases phases;
  EXPECT_FALSE(phases.RunProgramsBeforeDialogs());
  EXPECT_EQ(ReadFile(runLog_), "0 A\n3 B\n");
  EXPECT_EQ(MainDatabase->InstallState, TxoInstallState::isUnknown);

  MainDatabase->Packages.Items(0).Components.Items(1).RunApps.Clear();
  EXPECT_TRUE(phases.RunProgramsBeforeDialogs());
  EXPECT_EQ(ReadFile(runLog_), "0 A\n3 B\n0 A\n0 C\n");
}

}  // namespace
}  // namespace tessaly
