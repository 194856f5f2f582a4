#include "engine/RunEngine.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/EngineResources.h"
#include "engine/Globals.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/Shutdown.h"
#include "support/SystemUtils.h"
#include "tests/engine/RecordingPhases.h"
#include "tests/testing/TempFolder.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::RecordingPhases;

class RunEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host::OpenMachine(temp_.path() + "/machine").ok());
    for (std::atomic<bool>* flag : {&ResumeMode, &RepairMode, &AbortRequested, &ResumePending,
                                    &ShutdownStarted, &RollbackDisabled, &RebootAtExit}) {
      *flag = false;
    }
    TempDir.clear();
    ExitCode = 0;
    userTemp_ = GetTempPath();
    fs::create_directories(Host(userTemp_));
    ASSERT_TRUE(fs::is_directory(Host(userTemp_)));
    phases_.exePath = "C:\\Setup\\setup.exe";
    phases_.currentDirectory = host::CurrentDirectory();
  }
  void TearDown() override { EXPECT_TRUE(host::CloseMachine().ok()); }

  static std::string Host(std::string_view windowsPath) {
    return host::HostPath(windowsPath).value_or(std::string());
  }

  int Run(std::vector<std::string> arguments = {"C:\\Setup\\setup.exe"}) {
    return RunEngine(phases_, CommandLine(std::move(arguments)));
  }

  bool Logged(const std::string& line) const {
    return std::find(phases_.log.begin(), phases_.log.end(), line) != phases_.log.end();
  }

  // A folder left from an interrupted run, holding something.
  std::string SavedFolder(const std::string& name) {
    const std::string folder = userTemp_ + name;
    fs::create_directories(Host(folder) + "/sub");
    std::ofstream(Host(folder) + "/sub/state.txt") << "state";
    return folder;
  }

  test::TempFolder temp_;
  std::string userTemp_;
  RecordingPhases phases_;
};

// The fresh folder and its three sub-folders exist while the sequence runs and are gone after it.
TEST_F(RunEngineTest, FreshRunWorksInAFolderOfItsOwn) {
  std::vector<std::string> seen;
  phases_.onCall = [&](const std::string& line) {
    if (line.rfind("SetTemporaryFolders ", 0) == 0) {
      std::istringstream folders(line.substr(20));
      for (std::string folder; folders >> folder;) seen.push_back(folder);
    }
    if (line == "PrepareProcess") {
      for (const std::string& folder : seen) EXPECT_TRUE(host::DirectoryExists(folder)) << folder;
    }
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(phases_.log.front(), "ApplyStartupSettings");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(TempDir.size(), userTemp_.size() + 9);
  EXPECT_EQ(TempDir.substr(0, userTemp_.size()), userTemp_);
  for (const std::string& folder : seen) {
    EXPECT_EQ(folder.substr(0, TempDir.size()), TempDir);
    EXPECT_EQ(folder.size(), TempDir.size() + 9);
  }
  EXPECT_TRUE(Logged("WriteUnpackerLibrary " + TempDir + "unpack.dll"));
  EXPECT_FALSE(host::DirectoryExists(TempDir));
  EXPECT_TRUE(fs::is_empty(Host(userTemp_)));
  EXPECT_FALSE(ResumeMode);
}

TEST_F(RunEngineTest, FailedRunEndsWithExitCodeMinusOneAndNoFolder) {
  phases_.results["VerifyPackage 0"] = false;
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(ExitCode, -1);
  EXPECT_TRUE(fs::is_empty(Host(userTemp_)));

  // An exit code set by someone else stays.
  ExitCode = 3;
  EXPECT_EQ(Run(), 3);
}

TEST_F(RunEngineTest, ExceptionsAreShownAndFailTheRun) {
  phases_.onCall = [](const std::string& line) {
    if (line == "LoadProjectDatabase") throw std::runtime_error("Invalid character. Line 3, position 7.");
  };
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(Logged("ErrorBox Invalid character. Line 3, position 7."));
  EXPECT_TRUE(fs::is_empty(Host(userTemp_)));
}

TEST_F(RunEngineTest, PendingResumeKeepsTheFolder) {
  phases_.onCall = [](const std::string& line) {
    if (line == "RunInstallation") ResumePending = true;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(host::DirectoryExists(TempDir));
}

TEST_F(RunEngineTest, RestartOnlyAfterASuccessfulRunThatAsksForIt) {
  phases_.variables["Reboot"] = "1";
  phases_.results["RunInstallation"] = false;
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(host::PendingRestart(), std::nullopt);

  ExitCode = 0;
  phases_ = RecordingPhases();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host::PendingRestart(), std::nullopt);

  phases_ = RecordingPhases();
  phases_.variables["Reboot"] = "1";
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host::PendingRestart(), host::EWX_REBOOT);
}

// A resume folder without a saved state: the message, the folder removed, exit code -1; in every
// spelling of the switch.
TEST_F(RunEngineTest, ResumeWithoutSavedStateRemovesTheFolder) {
  const std::string hostFolder = temp_.path() + "/saved run";
  struct Case {
    std::string argument;
    std::string folder;  // the Windows path the switch names
  };
  const std::string saved = SavedFolder("SAVED");
  const Case cases[] = {
      {"/RESUME:" + saved, saved + "\\"},
      {"-resume:\"" + saved + "\\\"", saved + "\\"},
      {"/resume:" + hostFolder, host::WindowsPathFromHost(hostFolder) + "\\"},
  };
  for (const Case& c : cases) {
    SavedFolder("SAVED");
    fs::create_directories(hostFolder + "/inside");
    phases_ = RecordingPhases();
    phases_.results["LoadResumeState"] = false;
    ExitCode = 0;
    EXPECT_EQ(Run({"C:\\Setup\\setup.exe", c.argument}), -1) << c.argument;
    EXPECT_TRUE(ResumeMode) << c.argument;
    EXPECT_EQ(TempDir, c.folder) << c.argument;
    EXPECT_EQ(phases_.log, (std::vector<std::string>{"ApplyStartupSettings", "LoadResumeState",
                                                     "ErrorBox Cannot resume installation."}))
        << c.argument;
    EXPECT_FALSE(host::DirectoryExists(c.folder)) << c.argument;
  }
  EXPECT_FALSE(fs::exists(hostFolder));
}

TEST_F(RunEngineTest, DamagedSavedStateIsReportedLikeAnyError) {
  const std::string saved = SavedFolder("DAMAGED");
  phases_.onCall = [](const std::string& line) {
    if (line == "LoadResumeState") throw std::runtime_error("Unexpected end of file. Line 1, position 9.");
  };
  EXPECT_EQ(Run({"C:\\Setup\\setup.exe", "/resume:" + saved}), -1);
  EXPECT_EQ(phases_.log.back(), "ErrorBox Unexpected end of file. Line 1, position 9.");
  EXPECT_FALSE(host::DirectoryExists(saved));
}

TEST_F(RunEngineTest, ResumeEntersTheSavedFolder) {
  const std::string saved = SavedFolder("RESUMED");
  phases_.installState = InstallState::kRegServers;
  phases_.packageCount = 1;
  EXPECT_EQ(Run({"C:\\Setup\\setup.exe", "/resume:" + saved}), 0);
  EXPECT_EQ(TempDir, saved + "\\");
  EXPECT_FALSE(Logged("WriteUnpackerLibrary " + saved + "\\unpack.dll"));
  EXPECT_FALSE(host::DirectoryExists(saved));  // the resumed run ended: its folder goes
}

// A folder named on the command line is deleted with everything in it, unless its loss would be a
// disaster: a drive, the folders holding the engine or the machine, the system's temporary folder.
TEST_F(RunEngineTest, ResumeNeverDeletesVitalFolders) {
  fs::create_directories(Host("C:\\Setup"));
  std::ofstream(Host("C:\\Setup\\setup.exe")) << "engine";
  const std::string machineParent = host::WindowsPathFromHost(temp_.path());
  for (const std::string& folder :
       {std::string("C:\\"), std::string("C:"), std::string("C:\\Setup"), std::string("C:\\users"),
        userTemp_, machineParent, std::string("")}) {
    phases_ = RecordingPhases();
    phases_.exePath = "C:\\Setup\\setup.exe";
    phases_.results["LoadResumeState"] = false;
    std::ofstream(Host(userTemp_) + "/other.tmp") << "someone else's";
    EXPECT_EQ(Run({"C:\\Setup\\setup.exe", "/resume:" + folder}), -1) << folder;
    EXPECT_TRUE(fs::exists(Host("C:\\Setup\\setup.exe"))) << folder;
    EXPECT_TRUE(fs::exists(Host(userTemp_) + "/other.tmp")) << folder;
    EXPECT_TRUE(fs::is_directory(Host("C:\\windows\\system32"))) << folder;
    EXPECT_TRUE(fs::exists(temp_.path() + "/machine/system.reg")) << folder;
  }
}

TEST_F(RunEngineTest, TemporaryFolderIsNeverTheCurrentDirectory) {
  EXPECT_EQ(GetTempFolder(), userTemp_);
  ASSERT_TRUE(host::SetCurrentDirectory(userTemp_));
  EXPECT_EQ(GetTempFolder(), "C:\\Temp\\");
}

TEST(EngineResources, TheUnpackerTravelsByteForByte) {
  const auto unpacker = FindEngineResource("unpack", kRcDataResource);
  ASSERT_TRUE(unpacker);
  std::ifstream file(TESSALY_TEST_UNPACK_LIBRARY, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(*unpacker, bytes);
  EXPECT_EQ(unpacker->substr(0, 4), "\x7f" "ELF");

  const auto icon = FindEngineResource("MAINICON", kGroupIconResource);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->substr(0, 4), std::string_view("\0\0\1\0", 4));
  EXPECT_FALSE(FindEngineResource("UNPACK", kGroupIconResource));
  EXPECT_FALSE(FindEngineResource("DLG_PRESETUP", kRcDataResource));
}

}  // namespace
}  // namespace tessaly
