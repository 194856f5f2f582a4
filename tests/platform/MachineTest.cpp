/*
 * Tests opening and closing a machine folder: the layout a fresh folder receives, drive letters
 * and their targets, and cleanup of stale registry temporaries. It also covers the default folder
 * from the environment, lexical path normalisation, folder creation errors, and refusal when a
 * wineserver holds the folder's lock. Each test opens at most one machine in its own temporary
 * folder and closes it, since the open machine is the state that DriveTarget and MachineFolder
 * read.
 */
#include "platform/Machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/FreshMachine.h"
#include "tests/testing/TempFolder.h"
#include "tests/testing/ScopedEnv.h"

namespace fs = std::filesystem;

namespace tessaly::host {
namespace {

TEST(Machine, FreshFolderGetsTheWineLayout) {
  test::TempFolder temp;
  const std::string folder = temp.path() + "/machine";
  ASSERT_TRUE(OpenMachine(folder).ok());
  EXPECT_TRUE(fs::is_directory(folder + "/drive_c/windows/system32"));
  EXPECT_TRUE(fs::is_directory(folder + "/drive_c/Program Files/Common Files"));
  // Drive letters are case-insensitive. On a fresh folder z maps to the host root, and an
  // unassigned letter gives an empty string.
  EXPECT_EQ(DriveTarget('C'), folder + "/drive_c");
  EXPECT_EQ(DriveTarget('z'), "/");
  EXPECT_EQ(DriveTarget('q'), "");
  EXPECT_EQ(MachineFolder(), folder);
  EXPECT_TRUE(CloseMachine().ok());
  EXPECT_FALSE(IsMachineOpen());
}

// Saves killed between writing and renaming leave temporary files; opening the machine removes them:
// ours at any age, since ours are written only under the registry lock that the opening takes,
// Wine's only when they are old enough to be no one's work in progress; and nothing else.
TEST(Machine, OpeningRemovesStaleRegistryTemporaries) {
  test::TempFolder temp;
  const std::string folder = temp.path() + "/machine";
  // Opening and closing once first creates the machine whose folder then receives the leftover
  // files.
  ASSERT_TRUE(OpenMachine(folder).ok());
  ASSERT_TRUE(CloseMachine().ok());
  // Names of the form ".name.reg.<8 hex>.tmp" go at any age, and "reg<8 hex>.tmp" only when old. A
  // longer suffix, another extension, or a name without the hex digits always stays.
  const struct {
    const char* name;
    bool old;
    bool removed;
  } kCases[] = {
      {".user.reg.0a1b2c3d.tmp", true, true},   {".system.reg.ffffffff.tmp", true, true},
      {".userdef.reg.00000000.tmp", true, true}, {"reg1f2e0a3b.tmp", true, true},
      {".user.reg.0a1b2c3d.tmp2", true, false}, {".user.reg.0a1b2c3e.tmp", false, true},
      {"reg1f2e0a3c.tmp", false, false},        {".other.ini.0a1b2c3d.tmp", true, false},
      {"regedit.tmp", true, false},              {"notes.tmp", true, false},
  };
  // Both access and modification times are set an hour back, which counts as old.
  const timespec longAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const auto& test : kCases) {
    const std::string path = folder + "/" + test.name;
    std::ofstream(path) << "partial";
    if (test.old) {
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
    }
  }
  // Named as ours, but not a regular file: never touched.
  fs::create_directory(folder + "/reg0badf00d.tmp");
  // The link points to system.reg. AT_SYMLINK_NOFOLLOW ages the link itself, so its name and age
  // qualify it, yet it must survive and so must its target.
  fs::create_symlink(folder + "/system.reg", folder + "/.user.reg.12345678.tmp");
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/.user.reg.12345678.tmp").c_str(), longAgo, AT_SYMLINK_NOFOLLOW), 0);

  ASSERT_TRUE(OpenMachine(folder).ok());
  for (const auto& test : kCases) EXPECT_EQ(fs::exists(folder + "/" + test.name), !test.removed) << test.name;
  EXPECT_TRUE(fs::is_directory(folder + "/reg0badf00d.tmp"));
  EXPECT_TRUE(fs::is_symlink(folder + "/.user.reg.12345678.tmp"));
  EXPECT_TRUE(fs::exists(folder + "/system.reg"));
  EXPECT_TRUE(CloseMachine().ok());
}

TEST(Machine, RelativeFolderIsRefused) {
  const Status status = OpenMachine("relative/machine");
  ASSERT_FALSE(status.ok());
  // The refusal gives the reason in its message, so the message can be checked.
  EXPECT_NE(status.message().find("absolute"), std::string::npos);
}

TEST(Machine, DefaultFolderFollowsWineprefix) {
  const test::ScopedEnv prefix("WINEPREFIX", "/srv/machines/a/");
  // A trailing slash on WINEPREFIX is dropped.
  EXPECT_EQ(DefaultMachineFolder(), "/srv/machines/a");
  prefix.Set(std::nullopt);
  const test::ScopedEnv data("XDG_DATA_HOME", "/data");
  // Without WINEPREFIX, the folder lies under XDG_DATA_HOME as tessaly/machine.
  EXPECT_EQ(DefaultMachineFolder(), "/data/tessaly/machine");
}

// Only the text is normalised, with no look at the disk. Empty and "." parts vanish, ".." removes
// the previous part but stops at the root, and names like "..." or "c." are kept.
TEST(Machine, NormalHostPathIsLexical) {
  const struct {
    const char* path;
    const char* normal;
  } kCases[] = {
      {"/", "/"},
      {"//", "/"},
      {"/a/b/", "/a/b"},
      {"//a//b//", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/../..", "/"},
      {"/../a", "/a"},
      {"/a/../../b/..", "/"},
      {"/a/.../.b/c.", "/a/.../.b/c."},
      {"/c d/e", "/c d/e"},
  };
  for (const auto& c : kCases) EXPECT_EQ(NormalHostPath(c.path), c.normal) << c.path;
}

// A folder with content but no drive links gets C: only; links that are relative, or that lead
// through "." and "..", resolve against the links' folder.
TEST(Machine, ExistingPrefixGetsDriveCAndLinksResolve) {
  test::TempFolder temp;
  const std::string folder = temp.path() + "/prefix";
  fs::create_directories(folder + "/data/sub");
  ASSERT_TRUE(OpenMachine(folder).ok());
  EXPECT_TRUE(fs::is_directory(folder + "/drive_c"));
  // The drive link is relative to dosdevices. An existing folder gets no z: drive and no registry
  // files.
  EXPECT_EQ(fs::read_symlink(folder + "/dosdevices/c:"), "../drive_c");
  EXPECT_FALSE(fs::exists(folder + "/dosdevices/z:"));
  EXPECT_FALSE(fs::exists(folder + "/system.reg"));
  // "../data/./sub/../sub/" resolves against dosdevices to folder/data/sub. An absolute target
  // with doubled and trailing slashes normalises to folder/data.
  fs::create_symlink("../data/./sub/../sub/", folder + "/dosdevices/d:");
  fs::create_symlink(folder + "//data/", folder + "/dosdevices/e:");
  EXPECT_EQ(DriveTarget('d'), folder + "/data/sub");
  EXPECT_EQ(DriveTarget('E'), folder + "/data");
  EXPECT_TRUE(CloseMachine().ok());
}

TEST(Machine, FolderThatIsAFileIsRefusedAndFoldersCannotCrossIt) {
  test::TempFolder temp;
  const std::string file = temp.path() + "/file";
  std::ofstream(file) << "x";
  const Status opened = OpenMachine(file);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.message().find("is not a folder"), std::string::npos);

  // Missing parents are created, and asking again for an existing folder, even with a trailing
  // slash, succeeds.
  EXPECT_TRUE(CreateHostFolders(temp.path() + "/a/b/c").ok());
  EXPECT_TRUE(fs::is_directory(temp.path() + "/a/b/c"));
  EXPECT_TRUE(CreateHostFolders(temp.path() + "/a/b/").ok());
  // A path through a regular file fails, and the message appends the host's error text to the
  // quoted path.
  const Status crossing = CreateHostFolders(file + "/sub");
  ASSERT_FALSE(crossing.ok());
  EXPECT_EQ(crossing.message(), "Cannot create the folder \"" + file + "/sub\": Not a directory");
  const Status onFile = CreateHostFolders(file);
  ASSERT_FALSE(onFile.ok());
  EXPECT_EQ(onFile.message(), "Cannot create the folder \"" + file + "\": Not a directory");
}

// A child process holds the lock the way a wineserver does; the machine must then be refused.
TEST(Machine, RunningWineServerIsDetectedByItsLock) {
  test::TempFolder temp;
  const std::string folder = temp.path() + "/prefix";
  fs::create_directories(folder);
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The lock goes at TMPDIR/<name written in the prefix's wineserver
  // file>/server-<device>-<inode>/lock, with the prefix's device and inode in hexadecimal.
  char server[96];
  std::snprintf(server, sizeof server, "/server-%lx-%lx", static_cast<unsigned long>(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  std::ofstream(folder + "/wineserver") << "wine-test01";
  const std::string serverFolder = temp.path() + "/wine-test01" + server;
  fs::create_directories(serverFolder);
  const std::string lockPath = serverFolder + "/lock";
  std::ofstream(lockPath) << "";
  const test::ScopedEnv temporaryFolder("TMPDIR", temp.path());

  // A lock file that exists but that no process has locked does not count as a running server.
  EXPECT_TRUE(CheckNoWineServer(folder).ok());

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  // The child takes a write lock on the lock file's first byte before writing to the pipe, so the
  // parent opens the machine while the lock is held.
  if (child == 0) {
    const int fd = open(lockPath.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    fcntl(fd, F_SETLK, &lock);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // The result is kept and the child is ended before any assertion, so a failing check cannot
  // leave the child running.
  const Status status = OpenMachine(folder);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("wineserver"), std::string::npos);
  // The refusal must name the process that holds the lock.
  EXPECT_NE(status.message().find(std::to_string(child)), std::string::npos);
}

}  // namespace
}  // namespace tessaly::host
