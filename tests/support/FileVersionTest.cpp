#include "support/FileVersion.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "tests/testing/MachineFixture.h"
#include "tests/support/PEFixture.h"

namespace tessaly {
namespace {

class FileVersionTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    test::PEFixtureOptions options;
    // The high and low 16-bit halves of each word give two parts of the version.
    options.fileVersionMS = 0x00020001;  // 2.1.0.5
    options.fileVersionLS = 0x00000005;
    WriteHostFile("C:\\app.dll", test::BuildPEImage(options));
    ASSERT_TRUE(host::SetLastWriteTime("C:\\app.dll", targetTime_));
    WriteHostFile("C:\\plain.txt", "no version here");
    ASSERT_TRUE(host::SetLastWriteTime("C:\\plain.txt", targetTime_));
  }

  static constexpr host::FileTime targetTime_ = 132000000000000000ull;
  // It is converted with the same local-time routine the code under test compares against.
  const uint32_t targetDos_ = host::FileTimeToLocalDosDateTime(targetTime_);
};

TEST_F(FileVersionTest, ReadsTheVersionResourceOfAFile) {
  EXPECT_EQ(GetFileVersion("C:\\app.dll"), "2.1.0.5");
  EXPECT_EQ(GetFileVersion("C:\\plain.txt"), std::nullopt);
  EXPECT_EQ(GetFileVersion("C:\\missing.dll"), std::nullopt);
}

TEST_F(FileVersionTest, VersionRule) {
  struct Case {
    const char* what;
    const char* target;
    const char* sourceVersion;
    int dateOffset;  // source date relative to the target's, in DOS steps of two seconds
    bool newer;
    bool same;
  };
  // Known versions on both sides decide on their own. When they are equal, or one is unknown, the
  // date decides: the target is newer when the source date is earlier, and the same only on an
  // equal date. A missing target is neither.
  const Case cases[] = {
      {"target's version greater", "C:\\app.dll", "2.0", 100, true, false},
      {"target's version smaller", "C:\\app.dll", "3.0", -100, false, false},
      {"equal versions, target later", "C:\\app.dll", "2.1.0.5", -1, true, false},
      {"equal versions, same date", "C:\\app.dll", "2.1.0.5", 0, false, true},
      {"equal versions, target older", "C:\\app.dll", "2.1.0.5", 1, false, false},
      {"source version unknown", "C:\\app.dll", "", 0, false, true},
      {"target without version, later", "C:\\plain.txt", "1.0", -1, true, false},
      {"target without version, same date", "C:\\plain.txt", "1.0", 0, false, true},
      {"no target", "C:\\missing.dll", "1.0", 0, false, false},
  };
  for (const Case& c : cases) {
    // The offset is added to the packed DOS value, so comparisons stay numeric: one step is two
    // seconds later or earlier.
    const uint32_t sourceDate = targetDos_ + static_cast<uint32_t>(c.dateOffset);
    EXPECT_EQ(IsTargetNewer(c.sourceVersion, c.target, sourceDate), c.newer) << c.what;
    EXPECT_EQ(IsTargetSame(c.sourceVersion, c.target, sourceDate), c.same) << c.what;
  }
}

}  // namespace
}  // namespace tessaly
