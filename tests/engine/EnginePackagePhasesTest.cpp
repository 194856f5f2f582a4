// The engine's package phases on real packages, as the main sequence calls them: package 0 (the
// program with its package appended) verified, prepared and its database read; later a .xop
// package of the selection, found beside the program, prepared alone.
#include "engine/phases/EnginePackagePhases.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "engine/phases/PhaseSupport.h"
#include "packages/Encryption.h"
#include "authoring/PackageWriter.h"
#include "platform/Path.h"
#include "support/RunState.h"
#include "tests/packages/PackageEntries.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"
#include "tests/testing/ScopedEnv.h"

namespace tessaly {
namespace {

using test::Entry;

// Builds an encrypted package database declaring a single component with the given ID.
std::string PackageDatabase(const std::string& componentId) {
  return EncryptProjectDatabase("<?xml version=\"1.0\"?>\n<xo2package><components><component id=\"" +
                                componentId + "\"/></components></xo2package>\n");
}

class EnginePackagePhasesTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    test::MachineFixture::SetUp();
    // Prepared packages unpack beneath this temp folder, which Exists checks on the host side.
    gRun.context.TempDir = "C:\\temp\\run\\";
    // The test's build of the unpacker goes into the run's temp folder as unpack.dll.
    MakeFile(OnC("temp/run/unpack.dll"), ReadFile(TESSALY_TEST_UNPACK_LIBRARY));
    // A 3000-byte filler serves as the program stub that setup is appended to.
    MakeFile(OnC("stub"), std::string(3000, 'I'));
    MakeFolder(OnC("dist"));
    // setup carries presetup entries (its database and a.txt) and a data file; Extras.xop is built
    // without a stub.
    Build("setup", OnC("stub"), {Entry("db.pdb", PackageDatabase("Program")), Entry("a.txt", "a")},
          {Entry("data\\Program\\app.txt", "app")});
    Build("Extras.xop", "", {Entry("db.pdb", PackageDatabase("Samples"))},
          {Entry("data\\Samples\\s.txt", "sample")});
    CreateDatabaseGlobals();
  }
  void TearDown() override {
    FreeDatabaseGlobals();
    test::MachineFixture::TearDown();
  }

  void Build(const std::string& fileName, const std::string& stub,
             std::vector<builder::PackageEntry> presetup, std::vector<builder::PackageEntry> data) {
    builder::PackageContent content;
    content.fileName = fileName;
    content.presetup = std::move(presetup);
    content.data = std::move(data);
    builder::PackageOptions options;
    options.outputFolder = OnC("dist");
    options.stubPath = stub;
    // Scrambling is requested only for the package written onto a stub.
    options.scramble = !stub.empty();
    std::vector<std::unique_ptr<builder::OutputFile>> outputs;
    // WritePackage reports an error as text, and empty means success; each output is then
    // committed so the files land in dist.
    ASSERT_EQ(builder::WritePackage(content, options, outputs), "");
    for (auto& output : outputs) ASSERT_TRUE(output->Commit()) << output->Error();
  }
  // Takes a path relative to the run's temp folder, checked on the host.
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(OnC("temp/run/" + relative));
  }

  test::FreshRunState runState_;
  // Boxes answer at once and are logged.
  test::ScopedEnv answers_{"TESSALY_MSGBOX_ANSWERS", ""};
  test::ScopedEnv boxLog_{"TESSALY_MSGBOX_LOG", temp_.path() + "/boxes.jsonl"};
};

TEST_F(EnginePackagePhasesTest, MainPackageFirstThenTheSelectedXopAlone) {
  EnginePackagePhases phases;
  phases.AddMainPackage("C:\\dist\\setup");
  ASSERT_TRUE(phases.VerifyPackage(0));
  ASSERT_TRUE(phases.PreparePackages());
  ASSERT_TRUE(phases.LoadPackageDatabase(0));
  const TxoPackage& main = ProjectPackage(0);
  EXPECT_TRUE(main.Prepared);
  EXPECT_TRUE(Exists("setup/a.txt"));
  // Preparing unpacks only the presetup entries; the data folder stays packed.
  EXPECT_FALSE(Exists("setup/data"));
  ASSERT_EQ(main.Components.Count(), 1u);
  EXPECT_EQ(main.Components.Items(0).ID(), "Program");

  // The selection needs "Extras": the database names it, the sequence finds it beside the program.
  ProjectDatabase().Packages.Add().SetFileName("Extras");
  ASSERT_TRUE(host::SetCurrentDirectory("C:\\dist"));
  // The full file name comes from the bare name with .xop added, found in the current directory.
  phases.SetPackageFileFromName(1);
  EXPECT_EQ(ProjectPackage(1).FullFileName, "C:\\dist\\Extras.xop");
  ASSERT_TRUE(phases.VerifyPackage(1));
  // Deleting a.txt shows whether the second PreparePackages unpacks package 0 again.
  std::filesystem::remove(OnC("temp/run/setup/a.txt"));
  ASSERT_TRUE(phases.PreparePackages());
  EXPECT_FALSE(Exists("setup/a.txt")) << "a prepared package is not prepared again";
  EXPECT_TRUE(Exists("Extras/db.pdb"));
  EXPECT_FALSE(Exists("Extras/data"));
  ASSERT_TRUE(phases.LoadPackageDatabase(1));
  ASSERT_EQ(ProjectPackage(1).Components.Count(), 1u);
  EXPECT_EQ(ProjectPackage(1).Components.Items(0).ID(), "Samples");
  // The Presetup variable points at the package's own folder under the temp dir, named after the
  // package.
  EXPECT_EQ(GetVar(&ProjectPackage(1), "Presetup", ""), "C:\\temp\\run\\Extras\\presetup");
}

TEST_F(EnginePackagePhasesTest, AMissingXopEndsWithItsBoxAndAnAbort) {
  EnginePackagePhases phases;
  phases.AddMainPackage("C:\\dist\\setup");
  ProjectDatabase().Packages.Add().SetFileName("Missing");
  ASSERT_TRUE(host::SetCurrentDirectory("C:\\dist"));
  phases.SetPackageFileFromName(1);
  // Stderr is captured only to keep the failure's output out of the test log.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(phases.VerifyPackage(1));
  testing::internal::GetCapturedStderr();
  // A failed verification also requests an abort of the run.
  EXPECT_TRUE(gRun.flags.AbortRequested);
  // The box log holds JSON lines; the expected fragment carries the caption and the file name with
  // its .xop extension.
  EXPECT_NE(ReadFile(temp_.path() + "/boxes.jsonl").find("\"caption\":\"File not found\",\"text\":\"File \\\"Missing.xop\\\" was not found"),
            std::string::npos) << ReadFile(temp_.path() + "/boxes.jsonl");
}

}  // namespace
}  // namespace tessaly
