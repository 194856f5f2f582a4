#include "engine/RunEngine.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/EngineResources.h"
#include "install/Journal.h"
#include "install/ResumeState.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/RunClaim.h"
#include "platform/Shutdown.h"
#include "support/FileNames.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "support/SystemUtils.h"
#include "tests/engine/phases/RecordingPhases.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/TempFolder.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::RecordingPhases;

class RunEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host::OpenMachine(temp_.path() + "/machine").ok());
    // A machine's Z: drive is the host's root, and these tests hand the engine folders to delete:
    // here Z: leads into the test's own folder instead, so that a deletion that ever follows the
    // drive links again fails a test rather than emptying the host it runs on.
    const std::string zDrive = temp_.path() + "/machine/dosdevices/z:";
    ASSERT_TRUE(fs::remove(zDrive));
    fs::create_directory_symlink(temp_.path(), zDrive);
    userTemp_ = GetTempPath();
    fs::create_directories(Host(userTemp_));
    ASSERT_TRUE(fs::is_directory(Host(userTemp_)));
    phases_.emplace();
    phases_->process.exePath = "C:\\Setup\\setup.exe";
    phases_->process.currentDirectory = host::CurrentDirectory();
  }
  void TearDown() override {
    const bool closed = host::CloseMachine().ok();
    if (!closeMayFail_) {
      EXPECT_TRUE(closed);
    }
  }

  static std::string Host(std::string_view windowsPath) {
    return host::HostPath(windowsPath).value_or(std::string());
  }

  int Run(std::vector<std::string> arguments = {"C:\\Setup\\setup.exe"}) {
    return RunEngine(phases_->All(), CommandLine(std::move(arguments)));
  }

  bool Logged(const std::string& line) const {
    return std::find(phases_->log.begin(), phases_->log.end(), line) != phases_->log.end();
  }

  // A folder left from an interrupted run: its saved state and something more.
  std::string SavedFolder(const std::string& name) {
    const std::string folder = userTemp_ + name;
    fs::create_directories(Host(folder) + "/sub");
    std::ofstream(Host(folder) + "/" + kSavedDatabaseFile) << "<database/>";
    std::ofstream(Host(folder) + "/sub/state.txt") << "state";
    return folder;
  }

  static void Mark(const std::string& hostPath) {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream(hostPath) << "must survive";
  }
  static bool Marked(const std::string& hostPath) {
    std::ifstream in(hostPath);
    std::string text;
    std::getline(in, text);
    return text == "must survive";
  }

  // The switch that carries the digest of the state saved in `folder`, as the resume command has it.
  static std::string DigestSwitch(const std::string& folder) {
    return "/statedigest:" + SavedStateDigest(AddBackslash(host::PathFromOutside(folder)));
  }
  // A resume of `folder` with the digest of the state it holds.
  int Resume(const std::string& folder) {
    return Run({"C:\\Setup\\setup.exe", "/resume:" + folder, DigestSwitch(folder)});
  }

  // A resume of `folder` whose saved state does not load.
  int FailedResume(const std::string& folder) {
    phases_.emplace();
    phases_->process.exePath = "C:\\Setup\\setup.exe";
    phases_->results["LoadResumeState"] = false;
    gRun.context.ExitCode = 0;
    return Resume(folder);
  }

  test::FreshRunState runState_;
  test::TempFolder temp_;
  bool closeMayFail_ = false;  // a test that leaves a registry change the machine cannot save
  std::string userTemp_;
  std::optional<RecordingPhases> phases_;
};

// The fresh folder and its three sub-folders exist while the sequence runs and are gone after it.
TEST_F(RunEngineTest, FreshRunWorksInAFolderOfItsOwn) {
  std::vector<std::string> seen;
  phases_->onCall = [&](const std::string& line) {
    if (line.rfind("SetTemporaryFolders ", 0) == 0) {
      std::istringstream folders(line.substr(20));
      for (std::string folder; folders >> folder;) seen.push_back(folder);
    }
    if (line == "PrepareProcess") {
      for (const std::string& folder : seen) EXPECT_TRUE(host::DirectoryExists(folder)) << folder;
    }
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(phases_->log.front(), "ApplyStartupSettings");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(gRun.context.TempDir.size(), userTemp_.size() + 9);
  EXPECT_EQ(gRun.context.TempDir.substr(0, userTemp_.size()), userTemp_);
  for (const std::string& folder : seen) {
    EXPECT_EQ(folder.substr(0, gRun.context.TempDir.size()), gRun.context.TempDir);
    EXPECT_EQ(folder.size(), gRun.context.TempDir.size() + 9);
  }
  EXPECT_TRUE(Logged("WriteUnpackerLibrary " + gRun.context.TempDir + "unpack.dll"));
  EXPECT_FALSE(host::DirectoryExists(gRun.context.TempDir));
  EXPECT_TRUE(fs::is_empty(Host(userTemp_)));
  EXPECT_FALSE(gRun.flags.ResumeMode);
}

TEST_F(RunEngineTest, FailedRunEndsWithExitCodeMinusOneAndNoFolder) {
  phases_->results["VerifyPackage 0"] = false;
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(gRun.context.ExitCode, -1);
  EXPECT_TRUE(fs::is_empty(Host(userTemp_)));

  // An exit code set by someone else stays.
  gRun.context.ExitCode = 3;
  EXPECT_EQ(Run(), 3);
}

TEST_F(RunEngineTest, ExceptionsAreShownAndFailTheRun) {
  phases_->onCall = [](const std::string& line) {
    if (line == "LoadProjectDatabase") throw std::runtime_error("Invalid character. Line 3, position 7.");
  };
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(Logged("ErrorBox Invalid character. Line 3, position 7."));
  EXPECT_TRUE(fs::is_empty(Host(userTemp_)));
}

TEST_F(RunEngineTest, PendingResumeKeepsTheFolder) {
  phases_->onCall = [](const std::string& line) {
    if (line == "RunInstallation") gRun.flags.ResumePending = true;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(host::DirectoryExists(gRun.context.TempDir));
}

TEST_F(RunEngineTest, RestartOnlyAfterASuccessfulRunThatAsksForIt) {
  phases_->database.variables["Reboot"] = "1";
  phases_->results["RunInstallation"] = false;
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(host::PendingRestart(), std::nullopt);

  gRun.context.ExitCode = 0;
  phases_.emplace();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host::PendingRestart(), std::nullopt);

  phases_.emplace();
  phases_->database.variables["Reboot"] = "1";
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host::PendingRestart(), host::EWX_REBOOT);
}

// The registry reaches the machine's files only at the end: a run whose changes cannot be saved
// there (another program rewrote the file meanwhile) failed, says so, and restarts nothing.
TEST_F(RunEngineTest, ARegistryThatCannotBeSavedFailsTheRun) {
  phases_->database.variables["Reboot"] = "1";
  const std::string userReg = host::MachineFolder() + "/user.reg";
  closeMayFail_ = true;
  phases_->onCall = [&](const std::string& line) {
    if (line != "RunInstallation") return;
    ASSERT_TRUE(RegPathWriteString("HKCU\\Software\\Demo", "Installed", "1"));
    std::ifstream in(userReg);
    const std::string theirs = std::string(std::istreambuf_iterator<char>(in), {}) +
                               "\n[Software\\\\Theirs] 1700000000\n";
    std::ofstream(userReg + ".new") << theirs;
    fs::rename(userReg + ".new", userReg);
  };
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(Logged(std::string("ErrorBox ") + kRegistryNotSaved));
  EXPECT_EQ(host::PendingRestart(), std::nullopt);
}

// A resume folder whose saved state does not load, or an empty one: the message, the folder removed,
// exit code -1; in every spelling of the switch.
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
    fs::create_directories(hostFolder);  // empty, as a folder the engine made and had not filled
    phases_.emplace();
    phases_->results["LoadResumeState"] = false;
    gRun.context.ExitCode = 0;
    EXPECT_EQ(Run({"C:\\Setup\\setup.exe", c.argument, DigestSwitch(c.folder)}), -1) << c.argument;
    EXPECT_TRUE(gRun.flags.ResumeMode) << c.argument;
    EXPECT_EQ(gRun.context.TempDir, c.folder) << c.argument;
    EXPECT_EQ(phases_->log, (std::vector<std::string>{"ApplyStartupSettings", "LoadResumeState",
                                                     "ErrorBox Cannot resume installation."}))
        << c.argument;
    EXPECT_FALSE(host::DirectoryExists(c.folder)) << c.argument;
  }
  EXPECT_FALSE(fs::exists(hostFolder));
}

TEST_F(RunEngineTest, DamagedSavedStateIsReportedLikeAnyError) {
  const std::string saved = SavedFolder("DAMAGED");
  phases_->onCall = [](const std::string& line) {
    if (line == "LoadResumeState") throw std::runtime_error("Unexpected end of file. Line 1, position 9.");
  };
  EXPECT_EQ(Resume(saved), -1);
  EXPECT_EQ(phases_->log.back(), "ErrorBox Unexpected end of file. Line 1, position 9.");
  EXPECT_FALSE(host::DirectoryExists(saved));
}

TEST_F(RunEngineTest, ResumeEntersTheSavedFolder) {
  const std::string saved = SavedFolder("RESUMED");
  phases_->resume.installState = InstallState::kRegServers;
  phases_->packages.packageCount = 1;
  // While it runs, the saved files are gone and its journal is there: a resumed run that is killed
  // is rolled back by the next engine like any other.
  bool continuedInItsJournal = false;
  phases_->onCall = [&](const std::string& line) {
    if (line == "PrepareProcess") {
      continuedInItsJournal = HasJournal(saved + "\\") &&
                              !fs::exists(Host(saved) + "/" + kSavedDatabaseFile) &&
                              !host::RunClaim::Abandoned(saved + "\\");
    }
  };
  EXPECT_EQ(Resume(saved), 0);
  EXPECT_TRUE(continuedInItsJournal);
  EXPECT_EQ(gRun.context.TempDir, saved + "\\");
  EXPECT_FALSE(Logged("WriteUnpackerLibrary " + saved + "\\unpack.dll"));
  EXPECT_FALSE(host::DirectoryExists(saved));  // the resumed run ended: its folder goes
}

// The resume command carries the digest of the state the suspended run saved. A state that
// anybody changed since, or a resume without the digest, is refused before anything of it is
// followed: a message, nothing loaded, rolled back or removed.
TEST_F(RunEngineTest, ResumeRefusesAStateItsCommandDoesNotVouchFor) {
  const std::string saved = SavedFolder("FORGED");
  const std::string honest = DigestSwitch(saved);
  std::ofstream(Host(saved) + "/" + kSavedActionLogFile) << "<installactions/>";
  const std::vector<std::string> cases[] = {
      {"C:\\Setup\\setup.exe", "/resume:" + saved},
      {"C:\\Setup\\setup.exe", "/resume:" + saved, "/statedigest:"},
      {"C:\\Setup\\setup.exe", "/resume:" + saved, honest},  // the state changed since
      {"C:\\Setup\\setup.exe", "/resume:" + saved, "/statedigest:" + std::string(64, '0')},
  };
  for (const std::vector<std::string>& arguments : cases) {
    phases_.emplace();
    gRun.context.ExitCode = 0;
    EXPECT_EQ(Run(arguments), -1) << arguments.back();
    ASSERT_EQ(phases_->log.size(), 2u) << arguments.back();
    EXPECT_EQ(phases_->log.back(),
              "ErrorBox Cannot resume installation: the state saved in \"" + saved +
                  "\" is not the one the interrupted installation left. Nothing has been changed.");
    EXPECT_TRUE(fs::exists(Host(saved) + "/sub/state.txt")) << arguments.back();
    EXPECT_TRUE(fs::exists(Host(saved) + "/" + kSavedDatabaseFile)) << arguments.back();
    EXPECT_FALSE(HasJournal(saved + "\\")) << arguments.back();
  }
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
    phases_.emplace();
    phases_->process.exePath = "C:\\Setup\\setup.exe";
    phases_->results["LoadResumeState"] = false;
    std::ofstream(Host(userTemp_) + "/other.tmp") << "someone else's";
    EXPECT_EQ(Resume(folder), -1) << folder;
    EXPECT_TRUE(fs::exists(Host("C:\\Setup\\setup.exe"))) << folder;
    EXPECT_TRUE(fs::exists(Host(userTemp_) + "/other.tmp")) << folder;
    EXPECT_TRUE(fs::is_directory(Host("C:\\windows\\system32"))) << folder;
    EXPECT_TRUE(fs::exists(temp_.path() + "/machine/system.reg")) << folder;
  }
}

// A folder that is not the engine's own is never deleted by a failed resume, whatever it holds or
// wherever its links lead; each case keeps a marker that must survive.
TEST_F(RunEngineTest, FailedResumeLeavesFoldersNotItsOwnUntouched) {
  const std::string outside = temp_.path() + "/outside";
  const std::string home = temp_.path() + "/home";
  const std::string machine = host::MachineFolder();
  Mark(outside + "/MARKER");
  Mark(home + "/Documents/thesis.txt");
  Mark(machine + "/MARKER");
  fs::create_directory_symlink(outside, home + "/linkdir");
  fs::create_directory_symlink(machine, temp_.path() + "/link-to-machine");
  // A link to a real state folder is not the state folder: the link is not the engine's to follow.
  const std::string saved = SavedFolder("LINKED");
  Mark(Host(saved) + "/marker");
  fs::create_directory_symlink(Host(saved), temp_.path() + "/link-to-saved");
  Mark(Host("C:\\windows\\marker.txt"));
  const struct {
    std::string folder;
    std::string marker;  // a host file that must survive
  } cases[] = {
      {host::WindowsPathFromHost(home), home + "/Documents/thesis.txt"},
      {host::WindowsPathFromHost(home), outside + "/MARKER"},
      {host::WindowsPathFromHost(home + "/linkdir"), outside + "/MARKER"},
      {host::WindowsPathFromHost(temp_.path() + "/link-to-machine"), machine + "/MARKER"},
      {host::WindowsPathFromHost(machine + "/dosdevices"), outside + "/MARKER"},
      {host::WindowsPathFromHost(machine + "/dosdevices"), machine + "/MARKER"},
      {host::WindowsPathFromHost(temp_.path() + "/link-to-saved"), Host(saved) + "/marker"},
      {"C:\\windows", Host("C:\\windows\\marker.txt")},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(FailedResume(test.folder), -1) << test.folder;
    EXPECT_EQ(phases_->log.back(), "ErrorBox Cannot resume installation.") << test.folder;
    EXPECT_TRUE(Marked(test.marker)) << test.folder << " lost " << test.marker;
  }
  EXPECT_TRUE(fs::is_symlink(home + "/linkdir"));
  EXPECT_TRUE(fs::is_symlink(temp_.path() + "/link-to-machine"));
  EXPECT_TRUE(fs::is_symlink(machine + "/dosdevices/c:"));
  EXPECT_TRUE(fs::is_symlink(machine + "/dosdevices/z:"));
  EXPECT_TRUE(fs::is_directory(Host("C:\\windows\\system32")));
}

// The engine's own folder goes, but a link inside it is removed as a link: what it points to stays.
TEST_F(RunEngineTest, FailedResumeRemovesItsFolderWithoutFollowingLinks) {
  const std::string outside = temp_.path() + "/outside";
  Mark(outside + "/MARKER");
  const std::string saved = SavedFolder("WITHLINKS");
  fs::create_directory_symlink(outside, Host(saved) + "/sub/linkdir");
  fs::create_symlink(outside + "/MARKER", Host(saved) + "/linkfile");
  fs::create_directory_symlink(host::MachineFolder(), Host(saved) + "/machine");
  EXPECT_EQ(FailedResume(saved), -1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Host(saved))));
  EXPECT_TRUE(Marked(outside + "/MARKER"));
  EXPECT_TRUE(fs::exists(host::MachineFolder() + "/system.reg"));
  EXPECT_TRUE(fs::is_symlink(host::MachineFolder() + "/dosdevices/z:"));
}

TEST_F(RunEngineTest, TemporaryFolderIsNeverTheCurrentDirectory) {
  EXPECT_EQ(GetTempFolder(), userTemp_);
  ASSERT_TRUE(host::SetCurrentDirectory(userTemp_));
  EXPECT_EQ(GetTempFolder(), "C:\\Temp\\");
}

// A killed run leaves its work folder behind, claimed by nobody; the next run removes it, and only
// it: a folder whose run is alive, one that waits for its resume, one that is not an engine's, and
// whatever a link leads to stay.
TEST_F(RunEngineTest, WorkFoldersOfRunsThatEndedUncleanAreRemoved) {
  const auto claimed = [&](const std::string& name) {
    const std::string folder = userTemp_ + name + "\\";
    fs::create_directories(Host(folder) + "/sub");
    std::ofstream(Host(folder) + "/sub/backup.dat") << "left over";
    std::ofstream(Host(folder) + "/.tessaly-run");
    return folder;
  };
  const std::string killed = claimed("KILLED");
  const std::string alive = claimed("ALIVE");
  std::optional<host::RunClaim> aliveClaim = host::RunClaim::Take(alive);
  ASSERT_TRUE(aliveClaim);
  const std::string suspended = claimed("SUSPENDED");
  std::ofstream(Host(suspended) + "/" + kSavedDatabaseFile) << "<database/>";
  Mark(Host(userTemp_) + "/FOREIGN/file.txt");
  const std::string outside = temp_.path() + "/outside";
  Mark(outside + "/file.txt");
  std::ofstream(outside + "/.tessaly-run");
  fs::create_directory_symlink(outside, Host(userTemp_) + "/LINK");

  bool claimedWhileRunning = false;
  phases_->onCall = [&](const std::string& line) {
    if (line == "PrepareProcess") claimedWhileRunning = !host::RunClaim::Abandoned(gRun.context.TempDir);
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(claimedWhileRunning);
  EXPECT_FALSE(fs::exists(Host(userTemp_) + "/KILLED"));
  EXPECT_TRUE(fs::exists(Host(alive) + "/sub/backup.dat"));
  EXPECT_TRUE(fs::exists(Host(suspended) + "/sub/backup.dat"));
  EXPECT_TRUE(Marked(Host(userTemp_) + "/FOREIGN/file.txt"));
  EXPECT_TRUE(fs::is_symlink(Host(userTemp_) + "/LINK"));
  EXPECT_TRUE(Marked(outside + "/file.txt"));

  // Once its run has ended, the folder that was alive goes with the next run.
  aliveClaim.reset();
  EXPECT_TRUE(host::RunClaim::Abandoned(alive));
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists(Host(userTemp_) + "/ALIVE"));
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
