/*
 * Checks how Presetup prepares packages. It checks free space against the summed presetup sizes
 * first, then extracts each unprepared package's presetup part into its temp folder while it moves
 * a progress bar and shows windows. FakeCabinets stands in for the unpacker: it sends each listed
 * file to the same callbacks the real one uses, and it notes whether each cabinet was opened
 * scrambled. Other checks cover the two rounding helpers, reading a package's own db.pdb, and
 * merging a package database's lists.
 */
#include "packages/Presetup.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "packages/Encryption.h"
#include "platform/FileSystem.h"
#include "support/RunState.h"
#include "tests/packages/PackageTestDoubles.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

// One entry of a fake cabinet: the name stored in the archive and its full content.
struct CabinetFile {
  std::string name;
  std::string content;
};

// Cabinets walked as the unpacker walks them: each file announced, written in one chunk, done;
// and a volume with a given free space.
struct FakeCabinets final : PresetupSource {
  // The files each fake cabinet holds, keyed by the package's FullFileName. A path with no entry
  // reads as an empty cabinet.
  std::map<std::string, std::vector<CabinetFile>> byPackage;  // by FullFileName
  std::vector<std::string> opened;                            // "path scrambled"
  bool fails = false;
  // 2^30 KB free by default, so the space check passes unless a test lowers it.
  uint64_t freeKb = uint64_t{1} << 30;

  uint64_t FreeSpaceKb(std::string_view) override { return freeKb; }
  // It copies the unpacker's protocol: CopyFile answers -1 to stop the whole walk (still a
  // success), 0 to skip the file, or another value to accept it and fill outPath. Progress takes
  // the byte count, and FileDone comes after the write. Only a failed write or the fails switch
  // returns false.
  bool Extract(const std::string& path, bool scrambled, PresetupCallbacks& callbacks) override {
    opened.push_back(path + (scrambled ? " scrambled" : " plain"));
    if (fails) return false;
    for (const CabinetFile& file : byPackage[path]) {
      std::string outPath;
      const int32_t answer = callbacks.CopyFile(file.name, outPath);
      // A stop request ends the walk as a success, which is how the data part is left in the
      // cabinet.
      if (answer == -1) return true;
      if (answer == 0) continue;
      if (callbacks.Progress(static_cast<int32_t>(file.content.size())) == -1) return true;
      if (!host::WriteWholeFile(outPath, file.content)) return false;
      if (callbacks.FileDone(file.name, outPath) == -1) return true;
    }
    return true;
  }
};

class PresetupTest : public test::PackageDatabaseFixture {
 protected:
  // Creates a package whose FullFileName matches the FakeCabinets key C:\dist\<name>.xop and whose
  // TempPath lies under the fixture's C:\temp\tx1\.
  TxoPackage& AddPackage(const std::string& name, int32_t presetupSize, int32_t flags = 0) {
    TxoPackage& package = database_->Packages.Add();
    package.SetFileName(name);
    package.FullFileName = "C:\\dist\\" + name + ".xop";
    package.TempPath = gRun.context.TempDir + name + "\\";
    package.PresetupSize = presetupSize;
    package.Flags = flags;
    return package;
  }
  bool Prepare() {
    // A new Presetup is built on each call, so a test can call Prepare twice and have both runs
    // share only the database, the UI recording and the cabinets.
    Presetup presetup(ui_, cabinets_);
    return presetup.PreparePackages(*database_);
  }
  bool InTemp(std::string_view relative) const {
    // Relative names use forward slashes because they go to the fixture's host path, not the
    // engine's Windows path.
    return std::filesystem::exists(OnC("temp/tx1/" + std::string(relative)));
  }

  test::FreshRunState runState_;
  test::RecordingPackageUi ui_;
  FakeCabinets cabinets_;
};

TEST(PresetupRounding, KilobytesAndPercentRoundHalvesToEven) {
  // Bytes become kilobytes by dividing by 1024 and rounding halves to even: 512 → 0.5 → 0, 1536 →
  // 1.5 → 2, 2560 → 2.5 → 2, and 1000000 → 976.56 → 977.
  const std::pair<int64_t, int64_t> kilobytes[] = {
      {0, 0}, {511, 0}, {512, 0}, {513, 1}, {1536, 2}, {2560, 2}, {1000000, 977}};
  for (const auto& [bytes, kb] : kilobytes) EXPECT_EQ(PresetupKilobytes(bytes), kb) << bytes;
  const struct {
    int64_t done, total;
    int32_t percent;
  } percents[] = {{0, 200, 0}, {1, 200, 0}, {3, 200, 2}, {5, 200, 2}, {7, 200, 4},
                  {199, 200, 100}, {200, 200, 100}, {300, 200, 100}};
  for (const auto& p : percents) {
    EXPECT_EQ(PresetupPercent(p.done, p.total), p.percent) << p.done << "/" << p.total;
  }
  // A zero total gives no position at all, which avoids a division by zero.
  EXPECT_EQ(PresetupPercent(10, 0), std::nullopt) << "no total: the bar does not move";
}

TEST_F(PresetupTest, RefusesWithoutTheRoundedSpaceAndExtractsNothing) {
  AddPackage("setup", 600000);
  // The two presetup sizes are summed before rounding, so 977 KB are needed.
  AddPackage("more", 400000);  // 1 000 000 bytes: 977 KB
  cabinets_.byPackage["C:\\dist\\setup.xop"] = {{"db.pdb", "x"}};
  cabinets_.freeKb = 975;
  EXPECT_FALSE(Prepare());
  // The refusal shows the error box and ends the windows before any cabinet is opened.
  EXPECT_EQ(ui_.calls, (std::vector<std::string>{"box Error / Insufficient free disk space.", "end"}));
  EXPECT_TRUE(cabinets_.opened.empty());

  ui_.calls.clear();
  // Exactly the rounded need is enough, and then both packages are opened.
  cabinets_.freeKb = 977;
  EXPECT_TRUE(Prepare());
  EXPECT_EQ(cabinets_.opened.size(), 2u);
}

TEST_F(PresetupTest, ExtractsUpToTheDataIntoThePackageFolder) {
  // Flags 1 makes the cabinet open scrambled, as the opened list expects.
  TxoPackage& main = AddPackage("setup", 40, 1);
  main.Prepared = false;
  cabinets_.byPackage["C:\\dist\\setup.xop"] = {{"db.pdb", std::string(10, 'd')},
                                                {"plugins\\p1\\ui.dll", std::string(30, 'p')},
                                                {"DATA\\Program\\hello.txt", "hello"},
                                                {"late.txt", "never"}};
  ASSERT_TRUE(Prepare());
  EXPECT_TRUE(main.Prepared);
  EXPECT_EQ(cabinets_.opened, std::vector<std::string>{"C:\\dist\\setup.xop scrambled"});
  // The nested folders plugins\p1 are created under the package folder for the file.
  EXPECT_EQ(ReadFile(OnC("temp/tx1/setup/plugins/p1/ui.dll")), std::string(30, 'p'));
  EXPECT_TRUE(InTemp("setup/db.pdb"));
  EXPECT_FALSE(InTemp("setup/DATA")) << "the data part is the installation's";
  EXPECT_FALSE(InTemp("setup/late.txt")) << "the enumeration stops at the first data file";
  // The window is opened before the first position, and the run ends with a 100 ms pause and
  // "end".
  EXPECT_EQ(ui_.calls, (std::vector<std::string>{"window setup", "position 25", "position 100",
                                                 "pause 100", "end"}));
}

TEST_F(PresetupTest, SplashFirstThenTheBitmapFormOfTheWindow) {
  AddPackage("setup", 100);
  cabinets_.byPackage["C:\\dist\\setup.xop"] = {
      {"splash.bmp", std::string(50, 's')}, {"PRESETUP.BMP", std::string(25, 'b')},
      {"db.pdb", std::string(25, 'd')}};
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(ui_.calls,
            (std::vector<std::string>{"position 50", "splash C:\\temp\\tx1\\setup\\splash.bmp",
                                      "position 75", "window setup", "position 100",
                                      "pause 100", "end"}));
}

TEST_F(PresetupTest, SilentModeShowsNothingAndDoesNotPause) {
  // Setting the database variable SilentMode to "1" suppresses the window, the splash and the
  // pause, but not the position updates or the final "end".
  SetVar(database_.get(), "SilentMode", "1");
  AddPackage("setup", 10);
  cabinets_.byPackage["C:\\dist\\setup.xop"] = {{"splash.bmp", "s"}, {"db.pdb", "d"}};
  ASSERT_TRUE(Prepare());
  for (const std::string& call : ui_.calls) {
    EXPECT_TRUE(call.starts_with("position") || call == "end") << call;
  }
}

TEST_F(PresetupTest, APackageThatStartsWithDataPreparesWithNothingExtracted) {
  TxoPackage& package = AddPackage("data", 0);
  // The lower-case "data\" prefix also counts as the data part, so the walk stops on the first
  // entry.
  cabinets_.byPackage["C:\\dist\\data.xop"] = {{"data\\Samples\\a.txt", "a"}};
  ASSERT_TRUE(Prepare());
  EXPECT_TRUE(package.Prepared);
  // The package folder is still created, empty, and the package counts as prepared.
  EXPECT_TRUE(std::filesystem::is_empty(OnC("temp/tx1/data")));
}

TEST_F(PresetupTest, OnlyUnpreparedPackagesAndTheCaptionNamesEach) {
  // A package already marked prepared is skipped: its cabinet is not opened and its name never
  // appears.
  AddPackage("setup", 10).Prepared = true;
  AddPackage("Extras", 10);
  AddPackage("Tools", 10);
  cabinets_.byPackage["C:\\dist\\Extras.xop"] = {{"db.pdb", "1234567890"}};
  cabinets_.byPackage["C:\\dist\\Tools.xop"] = {{"db.pdb", "1234567890"}};
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(cabinets_.opened,
            (std::vector<std::string>{"C:\\dist\\Extras.xop plain", "C:\\dist\\Tools.xop plain"}));
  // The window takes the first unprepared package's name. Each later package only changes the
  // caption. With 20 presetup bytes in total, each 10-byte db.pdb moves the bar by 50.
  EXPECT_EQ(ui_.calls, (std::vector<std::string>{"window Extras", "position 50",
                                                 "caption Preparing \"Tools\" package...",
                                                 "position 100", "pause 100", "end"}));
}

TEST_F(PresetupTest, AFailedCabinetStopsThePreparationAndEndsTheWindows) {
  AddPackage("setup", 10);
  cabinets_.fails = true;
  EXPECT_FALSE(Prepare());
  EXPECT_FALSE(database_->Packages.Items(0).Prepared);
  // A failed extraction leaves the package unprepared and still sends "end". No window was shown
  // because no file was accepted.
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"end"});
}

TEST_F(PresetupTest, NamesThatLeaveThePackageFolderFailThePreparation) {
  // The file sits in the engine temp folder beside, not inside, the package folder temp/tx1/setup.
  MakeFile(OnC("temp/tx1/victim.txt"), "keep");
  for (const char* hostile : {"..\\victim.txt", "sub\\..\\..\\victim.txt", "\\victim.txt",
                              "C:victim.txt", "C:\\temp\\tx1\\victim.txt", "../victim.txt",
                              "sub\\.. \\..\\victim.txt"}) {
    // The list is cleared on each pass so only the one fresh package is prepared.
    database_->Packages.Clear();
    TxoPackage& package = AddPackage("setup", 10);
    cabinets_.byPackage["C:\\dist\\setup.xop"] = {{"db.pdb", "d"}, {hostile, "overwritten"}};
    EXPECT_FALSE(Prepare()) << hostile;
    EXPECT_FALSE(package.Prepared) << hostile;
    // Preparation must fail before the hostile entry is written, leaving the file's content as it
    // was.
    EXPECT_EQ(ReadFile(OnC("temp/tx1/victim.txt")), "keep") << hostile;
  }
}

TEST_F(PresetupTest, LoadPackageDatabaseTakesTheListsAndSetsPresetup) {
  TxoPackage& package = AddPackage("Extras", 10);
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<xo2package tempPath=\"C:\\elsewhere\\\" fullFileName=\"x\">"
      "<components><component id=\"Samples\"/></components>"
      "<variables><var name=\"Colour\" value=\"blue\"/></variables></xo2package>";
  // The package database is read from db.pdb in the package's temp folder and stored enciphered,
  // as EncryptProjectDatabase writes it.
  MakeFile(OnC("temp/tx1/Extras/db.pdb"), EncryptProjectDatabase(xml));
  ASSERT_TRUE(LoadPackageDatabase(package));
  ASSERT_EQ(package.Components.Count(), 1u);
  EXPECT_EQ(package.Components.Items(0).ID(), "Samples");
  EXPECT_EQ(GetVar(&package, "Colour", ""), "blue");
  // The tempPath and fullFileName attributes in the file are ignored. The package keeps the values
  // the engine set.
  EXPECT_EQ(package.TempPath, "C:\\temp\\tx1\\Extras\\") << "the engine's folders never come from the file";
  EXPECT_EQ(package.FullFileName, "C:\\dist\\Extras.xop");
  ASSERT_NE(package.Variables.FindByName("Presetup"), nullptr) << "the package's own variable";
  // Presetup is set to the package's TempPath + "presetup" on the package's own variables, not on
  // the main database.
  EXPECT_EQ(package.Variables.FindByName("Presetup")->Value, "C:\\temp\\tx1\\Extras\\presetup");
  EXPECT_EQ(database_->Variables.FindByName("Presetup"), nullptr);

  TxoPackage& bare = AddPackage("Bare", 0);
  // A missing db.pdb is not an error: the package gets empty lists and still receives its Presetup
  // variable.
  ASSERT_TRUE(LoadPackageDatabase(bare)) << "no db.pdb: an empty package database";
  EXPECT_EQ(bare.Components.Count(), 0u);
  EXPECT_EQ(GetVar(&bare, "Presetup", ""), "C:\\temp\\tx1\\Bare\\presetup");
}

TEST(PackageDatabase, FileListIsPackedWhileTheOtherListsAreMerged) {
  // A standalone package with no parent is enough, because merging only touches its own lists.
  TxoPackage package(nullptr);
  MergePackageDatabase(package,
                       "<xo2package><fileinfos>\r\n\t<fileinfo name='c\\a.dll' version='1.0' size='5'/>"
                       "\r\n\t<fileinfo name='c\\b.txt' size='9'/>\r\n</fileinfos>"
                       "<components><component id='c'><fileinfos><fileinfo name='x'/></fileinfos>"
                       "</component></components>"
                       "<fileinfos><fileinfo name='C\\A.DLL' version='2.0'/></fileinfos></xo2package>");
  ASSERT_EQ(package.Components.Count(), 1u);
  EXPECT_EQ(package.Components.Items(0).ID(), "c");
  // The file lists are packed, not added as objects, so Count stays 0 while PackedCount holds all
  // three entries, including the second C\A.DLL.
  EXPECT_EQ(package.FileInfos.Count(), 0u);
  ASSERT_EQ(package.FileInfos.PackedCount(), 3u);
  // Lookup ignores case, and the earlier entry with version 1.0 answers, not the later 2.0.
  EXPECT_EQ(package.FileInfos.FindInfo("C\\a.DLL")->Version, "1.0");
  EXPECT_EQ(package.FileInfos.FindInfo("c\\b.txt")->Size, 9);
  // File infos nested in a component do not join the package's own list.
  EXPECT_FALSE(package.FileInfos.FindInfo("x").has_value());
}

}  // namespace
}  // namespace tessaly
