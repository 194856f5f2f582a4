// The installation's worker keeps the plug-ins' promise: a probe plug-in, loaded by the plug-in
// host from a package's plug-ins folder, records the thread of every call of its handler through a
// whole installation run, the call of its function from a file item's condition, which the
// extraction worker checks, included. Meanwhile a thread of the plug-in's own calls services beside
// the worker; the tsan preset's run of this test sees that they never race.
#include <pthread.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "authoring/PackageWriter.h"
#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "engine/SetupRun.h"
#include "engine/phases/EngineInstallationPhases.h"
#include "engine/phases/EnginePluginPhases.h"
#include "engine/phases/EngineWindowPhases.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "tests/plugins/PluginPackageFixture.h"

namespace tessaly {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::EndsWith;
using ::testing::StartsWith;

class WorkerContractTest : public test::PluginPackageFixture {
 protected:
  void SetUp() override {
    PluginPackageFixture::SetUp();
    ConditionsEnabled = true;
    gRun.context.TempDir = "C:\\windows\\temp\\xo\\";
    MakeFolder(OnC("windows/temp/xo"));
    std::filesystem::copy_file(TESSALY_TEST_UNPACK_LIBRARY, OnC("windows/temp/xo/unpack.dll"));
  }
  void TearDown() override {
    plugins_.UnloadAllPlugins();
    windows_.DestroyMainWindow();
    ConditionsEnabled = false;
    PluginPackageFixture::TearDown();
  }

  // The project with package 0 "setup", made by the package builder, carrying one file.
  void Project(const std::string& xml) {
    TXMLTag document;
    document.Parse(xml);
    TxoMainDatabase& database = *run_.MainDatabase;
    database.Merge(document);
    database.TempBackupPath = "C:\\windows\\temp\\xo\\backup\\";
    MakeFolder(OnC("windows/temp/xo/backup"));
    MakeFolder(OnC("pkg"));
    builder::PackageEntry entry;
    entry.file.name = "data\\Main\\app.txt";
    entry.content = "app";
    entry.file.size = 3;
    entry.file.date = 0x5A21;
    entry.file.time = 0x6000;
    builder::PackageContent content;
    content.fileName = "setup";
    content.data = {entry};
    builder::PackageOptions options;
    options.outputFolder = OnC("pkg");
    std::vector<std::unique_ptr<builder::OutputFile>> outputs;
    ASSERT_EQ(builder::WritePackage(content, options, outputs), "");
    for (auto& output : outputs) ASSERT_TRUE(output->Commit()) << output->Error();
    TxoPackage& package = database.Packages.Items(0);
    package.FullFileName = "C:\\pkg\\setup";
    package.DataSize = 3;
    UsePackageFolder(package);
  }

  SetupRun run_;
  EngineWindowPhases windows_{run_};
  EnginePluginPhases plugins_{run_};
};

TEST_F(WorkerContractTest, EveryHandlerCallOfAnInstallationRunsOnTheMainThread) {
  ASSERT_TRUE(windows_.CreateMainWindow());
  Project(
      "<xo2project><variables>"
      "<var name='InstallPath' value='C:\\App'/><var name='AppID' value='Demo'/>"
      "<var name='AppName' value='Demo'/><var name='LangID' value='ENU'/></variables>"
      "<components><component id='Main' package='setup'><files>"
      "<file src='app.txt' dst='%InstallPath%\\app.txt' condition=\"ProbeThread('file') = 'yes'\"/>"
      "</files></component></components>"
      "<packages><package filename='setup'><plugins><plugin id='Probe'/></plugins></package>"
      "</packages></xo2project>");
  Install("probe", 0);
  ASSERT_TRUE(plugins_.LoadPlugins(0));
  EngineInstallationPhases installation(run_);
  ASSERT_TRUE(installation.RunInstallation());
  plugins_.UnloadAllPlugins();

  EXPECT_EQ(ReadFile(OnC("App/app.txt")), "app") << "the condition held";
  const std::vector<std::string> calls = Log();
  const std::string mainThread = " " + std::to_string(static_cast<unsigned long>(pthread_self()));
  EXPECT_THAT(calls, Contains(StartsWith("Probe EV_CALCFUNCTION ")));
  EXPECT_THAT(calls, Contains(StartsWith("Probe EV_BEFOREPROCESSITEM ")));
  EXPECT_THAT(calls, Contains(StartsWith("Probe EV_UNLOAD ")));
  EXPECT_THAT(calls, Each(EndsWith(mainThread)));
  EXPECT_GE(std::stol(GetVar(&run_.MainDatabase->Packages.Items(0), "ProbeThreadCalls", "0")), 20);
}

}  // namespace
}  // namespace tessaly
