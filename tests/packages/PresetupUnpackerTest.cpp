// Package preparation through the real unpacker library, as the engine runs it: a scrambled,
// stored three-cabinet set with a password whose presetup part reaches into the second cabinet,
// and the plug-ins asked where a moved cabinet is.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/XOClasses.h"
#include "packages/Cipher.h"
#include "packages/PackageContainer.h"
#include "packages/Presetup.h"
#include "authoring/PackageWriter.h"
#include "support/RunState.h"
#include "tests/packages/PackageEntries.h"
#include "tests/packages/PackageTestDoubles.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Fills a buffer with bytes from a linear congruential sequence, taking the top byte of each
// state. The same seed always gives the same bytes, so extracted files can be compared with what
// was packed.
std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

using test::Entry;

// Builds a real package on the fixture machine for each test. Every test starts from the same
// three-cabinet set in C:\dist and a database holding one package that points at it.
class PresetupUnpackerTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    test::MachineFixture::SetUp();
    gRun.context.TempDir = "C:\\temp\\tx1\\";
    // The unpack library built for the tests is copied into the engine temp folder as unpack.dll.
    MakeFile(OnC("temp/tx1/unpack.dll"), ReadFile(TESSALY_TEST_UNPACK_LIBRARY));
    MakeFolder(OnC("dist"));
    MakeFolder(OnC("elsewhere"));
    presetupBig_ = Noise(90000, 1);

    builder::PackageContent content;
    content.fileName = "setup.xop";
    content.presetup = {Entry("db.pdb", "<xo2package/>"), Entry("big.bin", presetupBig_)};
    content.data = {Entry("data\\Program\\app.bin", Noise(90000, 2))};
    builder::PackageOptions options;
    options.outputFolder = OnC("dist");
    options.scramble = true;
    // With no compression, 65536-byte volumes and about 180000 bytes of content, the set spans
    // three cabinets. The 90000-byte presetup file crosses from the first cabinet into the second.
    options.volumeSize = 65536;
    options.compression = builder::CabinetCompression::kNone;
    options.dataKey = CipherKey::FromText("secret");
    std::vector<std::unique_ptr<builder::OutputFile>> outputs;
    // An empty string from WritePackage means success, and the files exist only after each output
    // is committed.
    ASSERT_EQ(builder::WritePackage(content, options, outputs), "");
    for (auto& output : outputs) ASSERT_TRUE(output->Commit()) << output->Error();
    ASSERT_EQ(outputs.size(), 3u) << "a three-cabinet set";

    database_ = TXMLObject::Create<TxoMainDatabase>(nullptr);
    package_ = &database_->Packages.Add();
    package_->FullFileName = "C:\\dist\\setup.xop";
  }
  void TearDown() override {
    database_.reset();
    test::MachineFixture::TearDown();
  }

  bool VerifyAndPrepare() {
    // VerifyPackage must run first because it reads the sizes and flags, including the scramble
    // flag, from the trailer that preparation relies on.
    if (!VerifyPackage(*package_, ui_)) return false;
    UnpackerPresetupSource source;
    Presetup presetup(ui_, source);
    return presetup.PreparePackages(*database_);
  }
  std::map<std::string, size_t> Prepared() const {
    std::map<std::string, size_t> files;
    const fs::path root = OnC("temp/tx1/setup");
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      // Files are keyed by their path relative to the package folder, with their sizes, so a stray
      // extracted file shows up as an extra entry.
      if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = entry.file_size();
    }
    return files;
  }

  test::FreshRunState runState_;
  test::RecordingPackageUi ui_;
  TXMLObjectPtr<TxoMainDatabase> database_;
  TxoPackage* package_ = nullptr;
  std::string presetupBig_;
};

TEST_F(PresetupUnpackerTest, PreparesThePresetupPartAndNothingOfTheData) {
  test::ScriptedPackageSearch plugins({});
  ASSERT_TRUE(VerifyAndPrepare()) << ::testing::PrintToString(ui_.calls);
  EXPECT_TRUE(package_->Prepared);
  EXPECT_EQ(package_->Flags & kPackageScrambled, kPackageScrambled);
  // db.pdb holds the 13 bytes of "<xo2package/>". Nothing of the data part is extracted, though
  // its cabinets were read.
  EXPECT_EQ(Prepared(), (std::map<std::string, size_t>{{"db.pdb", 13}, {"big.bin", 90000}}));
  EXPECT_EQ(ReadFile(OnC("temp/tx1/setup/big.bin")), presetupBig_);
  // With every cabinet in place, the plug-ins are never asked.
  EXPECT_TRUE(plugins.questions.empty());
}

TEST_F(PresetupUnpackerTest, AMovedCabinetIsAskedForOnceAndNobodyAnswering) {
  fs::rename(OnC("dist/setup-2.cab"), OnC("elsewhere/setup-2.cab"));
  test::ScriptedPackageSearch plugins({});
  EXPECT_FALSE(VerifyAndPrepare());
  // The question names the missing cabinet and the folder it was expected in. The empty script
  // answers 0, so there is only one question.
  EXPECT_EQ(plugins.questions, std::vector<std::string>{"setup-2.cab in C:\\dist\\"});
  EXPECT_TRUE(gRun.flags.AbortRequested);
  EXPECT_FALSE(package_->Prepared);
  // Even after the failure, the last UI call ends the windows.
  EXPECT_EQ(ui_.calls.back(), "end") << "the windows are gone";
}

TEST_F(PresetupUnpackerTest, AMovedCabinetIsFoundWhereThePluginsSay) {
  fs::rename(OnC("dist/setup-2.cab"), OnC("elsewhere/setup-2.cab"));
  // Answering C:\elsewhere lets the unpacker continue into the moved cabinet, and the 90000-byte
  // file crossing into it comes out whole.
  test::ScriptedPackageSearch plugins({"C:\\elsewhere"});
  ASSERT_TRUE(VerifyAndPrepare());
  EXPECT_EQ(plugins.questions, std::vector<std::string>{"setup-2.cab in C:\\dist\\"});
  EXPECT_EQ(ReadFile(OnC("temp/tx1/setup/big.bin")), presetupBig_);
}

}  // namespace
}  // namespace tessaly
