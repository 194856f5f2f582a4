#include "platform/Machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/testing/TempFolder.h"

namespace fs = std::filesystem;

namespace tessaly::host {
namespace {

TEST(Machine, FreshFolderGetsTheWineLayout) {
  test::TempFolder temp;
  const std::string folder = temp.path() + "/machine";
  ASSERT_TRUE(OpenMachine(folder).ok());
  EXPECT_TRUE(fs::is_directory(folder + "/drive_c/windows/system32"));
  EXPECT_TRUE(fs::is_directory(folder + "/drive_c/Program Files/Common Files"));
  EXPECT_EQ(DriveTarget('C'), folder + "/drive_c");
  EXPECT_EQ(DriveTarget('z'), "/");
  EXPECT_EQ(DriveTarget('q'), "");
  EXPECT_EQ(MachineFolder(), folder);
  EXPECT_TRUE(CloseMachine().ok());
  EXPECT_FALSE(IsMachineOpen());
}

TEST(Machine, RelativeFolderIsRefused) {
  const Status status = OpenMachine("relative/machine");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("absolute"), std::string::npos);
}

TEST(Machine, DefaultFolderFollowsWineprefix) {
  const char* saved = std::getenv("WINEPREFIX");
  const std::string savedValue = saved ? saved : "";
  setenv("WINEPREFIX", "/srv/machines/a/", 1);
  EXPECT_EQ(DefaultMachineFolder(), "/srv/machines/a");
  unsetenv("WINEPREFIX");
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(DefaultMachineFolder(), "/data/tessaly/machine");
  unsetenv("XDG_DATA_HOME");
  if (saved) setenv("WINEPREFIX", savedValue.c_str(), 1);
}

// A child process holds the lock the way a wineserver does; the machine must then be refused.
TEST(Machine, RunningWineServerIsDetectedByItsLock) {
  test::TempFolder temp;
  const std::string folder = temp.path() + "/prefix";
  fs::create_directories(folder);
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  char server[96];
  std::snprintf(server, sizeof server, "/server-%lx-%lx", static_cast<unsigned long>(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  std::ofstream(folder + "/wineserver") << "wine-test01";
  const std::string serverFolder = temp.path() + "/wine-test01" + server;
  fs::create_directories(serverFolder);
  const std::string lockPath = serverFolder + "/lock";
  std::ofstream(lockPath) << "";
  setenv("TMPDIR", temp.path().c_str(), 1);

  EXPECT_TRUE(CheckNoWineServer(folder).ok());

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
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
  const Status status = OpenMachine(folder);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  unsetenv("TMPDIR");

  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("wineserver"), std::string::npos);
  EXPECT_NE(status.message().find(std::to_string(child)), std::string::npos);
}

}  // namespace
}  // namespace tessaly::host
