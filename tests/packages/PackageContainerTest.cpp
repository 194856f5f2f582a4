/*
 * Checks how the package container is found and checked at the end of a file. TrailerOf wraps raw
 * bytes in a MemoryByteSource so FindPackageTrailer can read the trailer: the size, presetup size,
 * data size and flags that sit before the "XOPEND" marker, plus the count of bytes after it.
 * VerifyPackageTest runs VerifyPackage on a fixture machine. A RecordingPackageUi captures each
 * message box as one string, and a ScriptedPackageSearch answers the search plug-ins when a
 * package is not in its folder.
 */
#include "packages/PackageContainer.h"

#include <gtest/gtest.h>

#include "database/XOClasses.h"
#include "support/PEVersion.h"
#include "support/RunState.h"
#include "tests/packages/PackageTestDoubles.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

using test::PackageBytes;

std::optional<FoundTrailer> TrailerOf(const std::string& bytes) {
  MemoryByteSource source(bytes);
  return FindPackageTrailer(source);
}

TEST(PackageTrailer, FieldsAndTheBytesAfterTheMarker) {
  // PackageBytes makes packageSize cover everything through the marker: 8 image bytes + 12 cabinet
  // bytes + 16 field bytes + 6 marker bytes = 42, so packageSize equals the whole file and tail is
  // 0.
  const std::string package = PackageBytes("MZ image", "MSCF cabinet", 1234, 56789, 1);
  const std::optional<FoundTrailer> found = TrailerOf(package);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->trailer.packageSize, package.size());
  EXPECT_EQ(found->trailer.presetupSize, 1234u);
  EXPECT_EQ(found->trailer.dataSize, 56789u);
  EXPECT_EQ(found->trailer.flags, 1u);
  EXPECT_EQ(found->tail, 0u);
  EXPECT_EQ(found->ExpectedFileSize(), package.size());

  // Appended bytes count as tail, and ExpectedFileSize grows by the same amount (packageSize +
  // tail), so an appended file still matches its own size.
  const std::optional<FoundTrailer> appended = TrailerOf(package + std::string(1000, 'x'));
  ASSERT_TRUE(appended);
  EXPECT_EQ(appended->tail, 1000u);
  EXPECT_EQ(appended->ExpectedFileSize(), package.size() + 1000);
}

TEST(PackageTrailer, TheMarkerNearestTheEndWins) {
  // The second package embeds the whole first package as its image, so two markers exist; only the
  // later one's presetupSize of 2 may be reported.
  const std::string first = PackageBytes("", "cab", 1, 1, 0);
  const std::string second = PackageBytes(first, "more", 2, 2, 0);
  const std::optional<FoundTrailer> found = TrailerOf(second);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->trailer.presetupSize, 2u);
}

TEST(PackageTrailer, NoTrailerWithoutAnExactMarkerInTheWindow) {
  std::string lower = PackageBytes("image", "cab", 1, 1, 0);
  // Replaces the last six bytes, which hold the marker, so only a case-sensitive match can reject
  // the file.
  lower.replace(lower.size() - 6, 6, "xopend");
  const std::string beyondWindow =
      PackageBytes("image", "cab", 1, 1, 0, std::string(kMarkerSearchWindow - 5, 'x'));
  const std::string lastPossible =
      PackageBytes("image", "cab", 1, 1, 0, std::string(kMarkerSearchWindow - 6, 'x'));
  const struct {
    const char* what;
    std::string bytes;
    bool found;
  } cases[] = {
      {"lower-case marker", lower, false},
      {"marker one byte outside the last 65536 bytes", beyondWindow, false},
      {"marker at the start of the last 65536 bytes", lastPossible, true},
      {"empty file", "", false},
      {"shorter than the marker", "XOPEN", false},
      {"a marker with no room for its trailer", "12345XOPEND", false},
      {"a marker alone at the start", std::string("XOPEND") + std::string(100, 'x'), false},
  };
  // The case description is streamed after the check so a failure names the case. "12345XOPEND"
  // has only 5 bytes before the marker, where the 16-byte trailer must fit.
  for (const auto& c : cases) EXPECT_EQ(TrailerOf(c.bytes).has_value(), c.found) << c.what;
}

class VerifyPackageTest : public test::PackageDatabaseFixture {
 protected:
  // Each call appends a new package to the fixture's database and returns a reference to it, with
  // only its full path set.
  TxoPackage& Package(const std::string& fullFileName) {
    TxoPackage& package = database_->Packages.Add();
    package.FullFileName = fullFileName;
    return package;
  }
  // Builds the text RecordingPackageUi records for an error box: "box ", the caption, " / ", then
  // the text, whose lines are split by \r.
  std::string InvalidBox(const std::string& path) const {
    return "box Invalid package / Invalid package size!\r\rPackage \"" + path +
           "\" has been corrupted, installation impossible.";
  }
  // The not-found message carries only the file name, not the folder it was looked for in.
  static std::string NotFoundBox(const std::string& name) {
    return "box File not found / File \"" + name +
           "\" was not found on your computer. Setup is unable to proceed.\rIf this problem "
           "persists contact the software vendor.";
  }

  test::FreshRunState runState_;
  test::RecordingPackageUi ui_;
};

TEST_F(VerifyPackageTest, SetsTheNamesFolderSizesAndFlags) {
  // MakeFile puts the file at the fixture's C: root, so the Windows-style path below refers to it.
  MakeFile(OnC("dist/MySetup.exe"), PackageBytes("MZ", "cab", 300, 4000, 1));
  TxoPackage& package = Package("C:\\dist\\MySetup.exe");
  ASSERT_TRUE(VerifyPackage(package, ui_));
  EXPECT_EQ(package.FullFileName, "C:\\dist\\MySetup.exe");
  // FileName drops both the folder and the extension from the full path.
  EXPECT_EQ(package.FileName(), "MySetup") << "a renamed program renames package 0";
  // The temp folder is the engine TempDir set by PackageDatabaseFixture, plus the file name and a
  // backslash.
  EXPECT_EQ(package.TempPath, "C:\\temp\\tx1\\MySetup\\");
  EXPECT_EQ(package.PresetupSize, 300);
  EXPECT_EQ(package.DataSize, 4000);
  EXPECT_EQ(package.Flags, 1);
  // A valid package raises no message box and shows no window.
  EXPECT_TRUE(ui_.calls.empty());
}

TEST_F(VerifyPackageTest, TheSizeRuleAllowsAppendingAndNothingElse) {
  const std::string package = PackageBytes("MZ", "cabinet bytes", 1, 1, 0);
  // The offset of the six-byte "XOPEND" marker from the start of the file, used to insert a byte
  // just before it.
  const size_t markerAt = package.size() - 6;
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"as built", package, true},
      {"1000 bytes appended", package + std::string(1000, '\x5a'), true},
      {"one byte removed before the marker", package.substr(1), false},
      {"one byte inserted before the marker",
       package.substr(0, markerAt) + "?" + package.substr(markerAt), false},
      {"no marker", "MZ just a program", false},
      {"shorter than six bytes", "XOPE", false},
  };
  for (const auto& c : cases) {
    // The recording is cleared and the same file rewritten on each pass, so each case is judged
    // alone. A new package is added each time because Package appends one.
    ui_.calls.clear();
    MakeFile(OnC("setup.xop"), c.bytes);
    TxoPackage& verified = Package("C:\\setup.xop");
    EXPECT_EQ(VerifyPackage(verified, ui_), c.valid) << c.what;
    if (!c.valid) {
      EXPECT_EQ(ui_.calls, std::vector<std::string>{InvalidBox("C:\\setup.xop")}) << c.what;
    }
    // A corrupt package only reports the error box. It never requests the run to abort.
    EXPECT_FALSE(gRun.flags.AbortRequested) << c.what;
  }
}

TEST_F(VerifyPackageTest, AMissingFileNobodyKnowsOfAborts) {
  // No file is made and no search plug-in is installed, so the search fails at once.
  TxoPackage& package = Package("C:\\dist\\Extras.xop");
  EXPECT_FALSE(VerifyPackage(package, ui_));
  EXPECT_EQ(ui_.calls, std::vector<std::string>{NotFoundBox("Extras.xop")});
  // A missing file, unlike a corrupt one, requests the run to abort.
  EXPECT_TRUE(gRun.flags.AbortRequested);
}

TEST_F(VerifyPackageTest, ThePluginsAreAskedUntilTheFolderHoldsThePackage) {
  MakeFile(OnC("disk2/Extras.xop"), PackageBytes("", "cab", 1, 2, 0));
  // The script answers C:\nowhere first, which lacks the file, then C:\disk2, which holds it.
  test::ScriptedPackageSearch plugins({"C:\\nowhere", "C:\\disk2"});
  TxoPackage& package = Package("C:\\dist\\Extras.xop");
  ASSERT_TRUE(VerifyPackage(package, ui_));
  // Each question records the folder in the buffer before the plug-in answers: first the package's
  // own folder, then the previous answer with a trailing backslash added.
  EXPECT_EQ(plugins.questions, (std::vector<std::string>{"Extras.xop in C:\\dist\\",
                                                         "Extras.xop in C:\\nowhere\\"}));
  // On success the package's full path is rewritten to the folder the plug-ins gave.
  EXPECT_EQ(package.FullFileName, "C:\\disk2\\Extras.xop");
  EXPECT_FALSE(gRun.flags.AbortRequested);
}

TEST_F(VerifyPackageTest, LocatePackageGivesTheFolderItsBackslash) {
  MakeFile(OnC("dist/a.cab"), "x");
  std::string folder = "C:\\dist";
  // LocatePackage changes the folder argument in place. When the file is found there, the trailing
  // backslash is added.
  EXPECT_TRUE(LocatePackage("a.cab", folder));
  EXPECT_EQ(folder, "C:\\dist\\");
  // An empty script answers the first question with 0, so the search stops after one attempt.
  test::ScriptedPackageSearch plugins({});
  folder = "C:\\dist";
  EXPECT_FALSE(LocatePackage("b.cab", folder));
  EXPECT_EQ(plugins.questions.size(), 1u) << "asked once; nobody answers";
  EXPECT_TRUE(gRun.flags.AbortRequested);
}

}  // namespace
}  // namespace tessaly
