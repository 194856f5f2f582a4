/*
 * Tests that drive EnginePluginPhases against a real SetupRun's project database, with plug-in
 * libraries put in place by the package fixture. Each test merges project XML through Project,
 * installs plug-ins, and loads those of package 0. It then checks the outcome through the
 * database, the fixture's Log() of plug-in calls, or the values that broadcasts return.
 * ConditionsEnabled is switched on for every test and off again in TearDown.
 */
#include "engine/phases/EnginePluginPhases.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/Selection.h"
#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "engine/SetupRun.h"
#include "engine/phases/EngineWindowPhases.h"
#include "engine/phases/PhaseSupport.h"
#include "install/UninstallLog.h"
#include "platform/Path.h"
#include "platform/WorkerThread.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "tessaly/plugin.h"
#include "tests/plugins/PluginPackageFixture.h"
#include "ui/WindowUtils.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The engine's plug-in phases over a run's project database, with plug-ins in package 0.
class PluginPhasesTest : public test::PluginPackageFixture {
 protected:
  void SetUp() override {
    PluginPackageFixture::SetUp();
    ConditionsEnabled = true;
  }
  void TearDown() override {
    // Unloads every plug-in before the fixture's own teardown, so none stays loaded after its
    // test.
    phases_.UnloadAllPlugins();
    ConditionsEnabled = false;
    PluginPackageFixture::TearDown();
  }

  // Parses the XML, merges it into the run's main database and then hands package 0's folder to
  // the fixture, so each project here declares at least one package.
  void Project(std::string_view xml) {
    TXMLTag document;
    document.Parse(xml);
    ProjectDatabase().Merge(document);
    UsePackageFolder(ProjectPackage(0));
  }
  TxoMainDatabase& ProjectDatabase() { return *run_.MainDatabase; }
  TxoPackage& ProjectPackage(size_t index) { return ProjectDatabase().Packages.Items(index); }

  SetupRun run_;
  // Declared after run_ so that run_ is constructed before phases_ receives it.
  EnginePluginPhases phases_{run_};
};

// A plug-in author's plug-in, compiled on its own against the public header alone, steers the
// engine from its dialogs: variables, the selection, an expression, the uninstall log.
TEST_F(PluginPhasesTest, APluginCompiledAloneWithCcDrivesTheEngine) {
  const std::string library = packageHost_ + "/plugins/0/welcome.dll";
  fs::create_directories(fs::path(library).parent_path());
  // Builds the example with the system C compiler and -Werror, so any warning fails the test.
  // Paths are single-quoted for a POSIX shell, and std::system returns 0 only when the compile
  // succeeds.
  const std::string compile = std::string("cc -shared -fPIC -std=c11 -Wall -Wextra -Werror -I '") +
                              TESSALY_SOURCE_DIR + "/include' '" + TESSALY_SOURCE_DIR +
                              "/examples/plugins/welcome.c' -o '" + library + "'";
  ASSERT_EQ(std::system(compile.c_str()), 0) << compile;

  Project(
      "<xo2project>"
      "<variables><var name='AppName' value='Demo'/><var name='Version' value='2.0'/></variables>"
      "<features><feature id='Main'/><feature id='Docs'/></features>"
      "<packages><package filename='setup'><plugins><plugin id='Welcome'><config>"
      "<paramgroup name='Welcome'><param name='Feature' value='Docs'/></paramgroup>"
      "</config></plugin></plugins></package></packages>"
      "</xo2project>");
  // The log is given a Windows form of a host temp path and enabled before loading, so the
  // plug-in's write lands in the file read back below.
  run_.UninstallLog.SetPath(host::WindowsPathFromHost(temp_.path() + "/uninstall.log"));
  run_.UninstallLog.EnableUninstallLog();
  ASSERT_TRUE(phases_.LoadPlugins(0));

  // kUntilAnswered returns the first nonzero answer, and 0 here means no plug-in answered the
  // event.
  EXPECT_EQ(phases_.Broadcast(EV_SHOWDIALOGS, 0, 0, Delivery::kUntilAnswered), 0);
  TxoMainDatabase& database = ProjectDatabase();
  EXPECT_EQ(GetVar(&database, "WelcomedApp", ""), "Demo");
  // Follows the plug-in's config: Feature=Docs ends up selected, while Main stays unselected.
  EXPECT_EQ(database.Features.FindFeature("Docs")->State(), kFeatureSelected);
  EXPECT_EQ(database.Features.FindFeature("Main")->State(), kFeatureUnselected);
  // The summary joins the AppName and Version variables, "Demo" and "2.0".
  EXPECT_EQ(GetVar(&database, "WelcomeSummary", ""), "Installing Demo 2.0");
  EXPECT_EQ(IniReadString(run_.UninstallLog.Path(), "Welcome", "ShownFor", ""), "Demo");
}

TEST_F(PluginPhasesTest, SelectionChangesReachThePlugins) {
  Project(
      "<xo2project>"
      "<features><feature id='A'/><feature id='B'/></features>"
      "<installtypes><installtype id='Typical'><features><feature id='A'/></features>"
      "</installtype></installtypes>"
      "<packages><package filename='setup'><plugins><plugin id='Alpha'/></plugins></package>"
      "</packages></xo2project>");
  Install("alpha", 0);
  ASSERT_TRUE(phases_.LoadPlugins(0));
  // The log is cleared after loading, so only the calls caused by the selection below are
  // compared.
  fs::remove(logHost_);
  SelectInitialInstallType(ProjectDatabase());
  // Choosing the initial install type selects its feature A (state 1), and then the change to
  // Typical is reported.
  EXPECT_THAT(Log(), ElementsAre("Alpha EV_FEATURESTATECHANGED A 1",
                                 "Alpha EV_INSTALLTYPECHANGED Typical 0"));
  phases_.UnloadAllPlugins();
  fs::remove(logHost_);
  ProjectDatabase().SelectFeature("B", true);
  // After unloading, selecting a feature reaches no plug-in because the database's callback is
  // cleared.
  EXPECT_EQ(ProjectDatabase().OnFeatureChanged, nullptr) << "disconnected with the plug-ins";
}

// The installation's worker reaches the plug-ins through the engine's main window.
TEST_F(PluginPhasesTest, TheWorkersBroadcastsGoThroughTheMainWindow) {
  EngineWindowPhases windows(run_);
  // The main window exists before the plug-ins load, and the worker's broadcast is routed through
  // it.
  ASSERT_TRUE(windows.CreateMainWindow());
  Project(
      "<xo2project><packages><package filename='setup'><plugins>"
      "<plugin id='Alpha'/><plugin id='Answer5'/></plugins></package></packages></xo2project>");
  Install("alpha", 0);
  Install("answer5", 1);
  ASSERT_TRUE(phases_.LoadPlugins(0));
  fs::remove(logHost_);
  intptr_t answer = 0;
  auto worker = host::WorkerThread::Start([&]() -> uint32_t {
    answer = CurrentPluginEvents().BroadcastByName("TEST_ASK", 6, 7, false);
    return 0;
  });
  // Waits for the worker while pumping the main thread's messages. The log's "main" shows that
  // both plug-ins were called on that thread.
  worker->WaitPumping(ui::PumpMessages);
  windows.DestroyMainWindow();
  // Alpha is called first, but the worker receives 5, the answer from Answer5.
  EXPECT_EQ(answer, 5);
  EXPECT_THAT(Log(), ElementsAre("Alpha TEST_ASK 6 7 main", "Answer5 TEST_ASK 6 7 main"));
}

TEST_F(PluginPhasesTest, BeforeTheFirstLoadAndAfterTheUnloadingNobodyAnswers) {
  // With no plug-ins loaded yet, a broadcast gets no answer and returns 0.
  EXPECT_EQ(phases_.Broadcast(EV_START, 0, 0, Delivery::kToAll), 0);
  Project("<xo2project><packages><package filename='setup'><plugins><plugin id='Answer5'/>"
          "</plugins></package></packages></xo2project>");
  Install("answer5", 0);
  ASSERT_TRUE(phases_.LoadPlugins(0));
  EXPECT_EQ(phases_.BroadcastByName("TEST_ASK", 0, 0, Delivery::kUntilAnswered), 5);
  phases_.UnloadAllPlugins();
  EXPECT_EQ(phases_.BroadcastByName("TEST_ASK", 0, 0, Delivery::kUntilAnswered), 0);
  // The process-wide events object also stops answering once the plug-ins are unloaded.
  EXPECT_EQ(CurrentPluginEvents().BroadcastByName("TEST_ASK", 0, 0, false), 0);
}

}  // namespace
}  // namespace tessaly
