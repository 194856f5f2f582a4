/*
 * Tests named machine locks: one holder per name across processes, with names compared regardless
 * of case. It also covers a bounded wait for a second taker, no lock files left after release, and
 * release when a holder is killed. Checks from another process fork a child, so the parent's own
 * holdings cannot answer for it.
 */
#include "platform/MachineLock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "tests/testing/MachineFixture.h"

namespace tessaly::host {
namespace {

namespace fs = std::filesystem;

class MachineLockTest : public test::MachineFixture {
 protected:
  // Whether a child process, which holds nothing of ours, can take the lock without waiting.
  static bool FreeForAnotherProcess(const char* name) {
    // The child reports through its exit status, 0 when it got the lock without waiting and 1
    // otherwise. Its lock is released when the inner scope closes, and _exit then skips the
    // parent's atexit cleanup.
    const pid_t child = ::fork();
    if (child == 0) {
      bool taken = false;
      {
        const std::optional<MachineLock> lock = MachineLock::Take(name, 0);
        taken = lock.has_value();
      }
      _exit(taken ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Counts the lock files in the machine folder by their name prefix.
  size_t LockFiles() const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(machine_)) {
      if (entry.path().filename().string().starts_with(".tessaly-lock-")) ++count;
    }
    return count;
  }
};

TEST_F(MachineLockTest, OneHolderPerNameAcrossProcessesWithoutRegardToCase) {
  {
    std::optional<MachineLock> held = MachineLock::Take("application Demo", 0);
    ASSERT_TRUE(held);
    EXPECT_FALSE(FreeForAnotherProcess("application Demo"));
    EXPECT_FALSE(FreeForAnotherProcess("APPLICATION DEMO"));
    EXPECT_FALSE(MachineLock::Take("application demo", 100));  // a second taker gives up in time
    EXPECT_TRUE(FreeForAnotherProcess("application Other"));
  }
  EXPECT_TRUE(FreeForAnotherProcess("application Demo"));
  // Nothing is left in the machine folder once the locks are let go.
  EXPECT_EQ(LockFiles(), 0u);
}

// The pipe makes the parent wait until the child has tried the lock and answered y or n, so the
// parent's checks start only once the child holds it.
TEST_F(MachineLockTest, AKilledHolderLeavesALockTheNextTakerGets) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    std::optional<MachineLock> held = MachineLock::Take("application Demo", 0);
    const char answer = held ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    ::pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_FALSE(MachineLock::Take("application Demo", 0));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // After the child is killed without any cleanup, the lock can be taken again, so release must
  // not depend on the holder exiting normally.
  EXPECT_TRUE(MachineLock::Take("application Demo", 0));
}

}  // namespace
}  // namespace tessaly::host
