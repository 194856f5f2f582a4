#include "engine/StartupSettings.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "engine/CommandLine.h"
#include "engine/EnginePhases.h"
#include "engine/SetupRun.h"
#include "support/IniFile.h"

namespace tessaly {
namespace {

// Each switch the engine changes at its start, with the value a process starts with and the
// engine's value. A switch missing here is a switch the tools may miss.
struct Switch {
  const char* name;
  std::function<bool()> read;
  std::function<void(bool)> write;
  bool processStart;
  bool engineValue;
};

const std::vector<Switch>& Switches() {
  static const std::vector<Switch> switches{
      {"KeepValueSpaces", [] { return KeepValueSpaces; }, [](bool on) { KeepValueSpaces = on; },
       false, true},
      {"ConditionsEnabled", [] { return ConditionsEnabled; }, [](bool on) { ConditionsEnabled = on; },
       false, true},
      {"INI Unquote", [] { return TrkIniFile::DefaultUnquote(); },
       [](bool on) { TrkIniFile::SetDefaultUnquote(on); }, true, false},
  };
  return switches;
}

class StartupSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Switch& s : Switches()) {
      saved_.push_back(s.read());
      s.write(s.processStart);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) Switches()[i].write(saved_[i]);
  }
  static void ExpectEngineValues() {
    for (const Switch& s : Switches()) EXPECT_EQ(s.read(), s.engineValue) << s.name;
  }

  std::vector<bool> saved_;
};

TEST_F(StartupSettingsTest, TheSharedFunctionSetsTheEnginesValues) {
  ApplyEngineStartupSettings();
  ExpectEngineValues();
}

// The setup program's own start-up phases leave the process as the shared function does.
TEST_F(StartupSettingsTest, TheEnginesStartUpPhasesSetTheSameValues) {
  SetupRun run;
  EnginePhases engine(run, CommandLine({"C:\\Setup\\setup.exe"}));
  const SequencePhases phases = engine.Phases();
  phases.process.ApplyStartupSettings();
  phases.process.PrepareProcess();
  ExpectEngineValues();
}

}  // namespace
}  // namespace tessaly
