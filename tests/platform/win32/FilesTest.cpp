#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/RunClaim.h"

// The Windows file layer where it differs from the Linux one: the run claim is an open file that
// nobody else can open, and atomic replacement goes through MoveFileEx. Each test works in a
// fresh folder below the temporary folder of the unit tests' own Wine prefix.
namespace tessaly::host {
namespace {

class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = GetEnvironmentVariable("TEMP").value_or("C:\\windows\\temp") + "\\tessaly-files-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RemoveTree();
    ASSERT_TRUE(CreateDirectory(folder_));
  }
  void TearDown() override { RemoveTree(); }
  void RemoveTree() {
    if (auto search = FolderSearch::Start(folder_ + "\\*")) {
      do {
        const std::string name = search->Current().name;
        if (name != "." && name != "..") DeleteFile(folder_ + "\\" + name);
      } while (search->Next());
    }
    RemoveDirectory(folder_);
  }
  std::string folder_;
};

TEST_F(WindowsFiles, ARunClaimIsHeldUntilItsObjectGoes) {
  EXPECT_FALSE(RunClaim::Abandoned(folder_)) << "a folder without a claim file is nobody's";
  std::optional<RunClaim> claim = RunClaim::Take(folder_);
  ASSERT_TRUE(claim);
  EXPECT_FALSE(RunClaim::Abandoned(folder_)) << "a live run's folder";
  EXPECT_FALSE(RemoveDirectory(folder_)) << "the open claim file keeps its folder";
  claim.reset();
  EXPECT_TRUE(RunClaim::Abandoned(folder_)) << "the run is over once its claim is closed";
}

TEST_F(WindowsFiles, AtomicReplacementKeepsAttributesAndRefusesFolders) {
  const std::string target = folder_ + "\\settings.ini";
  ASSERT_TRUE(WriteWholeFile(target, "old"));
  ASSERT_TRUE(SetFileAttributes(target, FileAttribute::kHidden));
  ASSERT_TRUE(ReplaceFileAtomically(target, "new content"));
  EXPECT_EQ(ReadWholeFile(target), "new content");
  EXPECT_EQ(FileAttributes(target).value_or(0) & FileAttribute::kHidden, FileAttribute::kHidden);

  ASSERT_TRUE(SetFileAttributes(target, FileAttribute::kReadOnly));
  EXPECT_FALSE(ReplaceFileAtomically(target, "refused")) << "a read-only file is not written";
  EXPECT_EQ(ReadWholeFile(target), "new content");
  ASSERT_TRUE(SetFileAttributes(target, FileAttribute::kNormal));

  const std::string sub = folder_ + "\\sub";
  ASSERT_TRUE(CreateDirectory(sub));
  EXPECT_FALSE(ReplaceHostFileAtomically(sub, "x").ok());
  EXPECT_TRUE(RemoveDirectory(sub));
  EXPECT_TRUE(DeleteFile(target));
  // No temporary file stays behind.
  EXPECT_FALSE(FolderSearch::Start(folder_ + "\\.*.tmp"));
}

// New files are flushed together at the end: a read-only one too, which keeps its attribute. A
// file that went meanwhile fails the flush, which then forgets it.
TEST_F(WindowsFiles, WrittenFilesAreFlushedTogetherReadOnlyOnesToo) {
  const std::string plain = folder_ + "\\plain.txt", readOnly = folder_ + "\\readonly.txt";
  ASSERT_TRUE(WriteWholeFile(plain, "a"));
  ASSERT_TRUE(WriteWholeFile(readOnly, "b"));
  ASSERT_TRUE(SetFileAttributes(readOnly, FileAttribute::kReadOnly));
  NoteWrittenUnflushed(plain);
  NoteWrittenUnflushed(readOnly);
  EXPECT_TRUE(FlushWrittenFiles().ok());
  EXPECT_EQ(FileAttributes(readOnly).value_or(0) & FileAttribute::kReadOnly, FileAttribute::kReadOnly);
  NoteWrittenUnflushed(folder_ + "\\gone.txt");
  EXPECT_FALSE(FlushWrittenFiles().ok());
  EXPECT_TRUE(FlushWrittenFiles().ok());
  ASSERT_TRUE(SetFileAttributes(readOnly, FileAttribute::kNormal));
}

// Content another writer made takes its place only whole: a new name and an old file alike, and a
// folder is never replaced.
TEST_F(WindowsFiles, MovedIntoPlaceOnlyWhole) {
  const struct {
    const char* name;
    const char* before;  // the target's content, null for a new name, "/" for a folder
    const char* written;
    uint64_t expected;
    bool placed;
  } cases[] = {
      {"new.bin", nullptr, "whole", 5, true},
      {"short.bin", nullptr, "cut", 5, false},
      {"old.bin", "old", "newer", 5, true},
      {"oldshort.bin", "old", "cut", 5, false},
      {"folder", "/", "x", 1, false},
  };
  for (const auto& c : cases) {
    const std::string target = folder_ + "\\" + c.name;
    if (c.before != nullptr && std::string(c.before) == "/") {
      ASSERT_TRUE(CreateDirectory(target));
    } else if (c.before != nullptr) {
      ASSERT_TRUE(WriteWholeFile(target, c.before));
    }
    const std::string temporary = TemporaryPathBeside(target);
    ASSERT_TRUE(WriteWholeFile(temporary, c.written));
    EXPECT_EQ(MoveIntoPlace(temporary, target, c.expected).ok(), c.placed) << c.name;
    EXPECT_FALSE(FileExists(temporary)) << c.name;
    if (c.before != nullptr && std::string(c.before) == "/") {
      EXPECT_TRUE(DirectoryExists(target)) << c.name;
      EXPECT_TRUE(RemoveDirectory(target));
      continue;
    }
    const std::optional<std::string> content = ReadWholeFile(target);
    if (c.placed) {
      EXPECT_EQ(content, c.written) << c.name;
    } else if (c.before != nullptr) {
      EXPECT_EQ(content, c.before) << c.name << ": the old file stays";
    } else {
      EXPECT_FALSE(content) << c.name << ": a short file never takes a new name";
    }
  }
}

}  // namespace
}  // namespace tessaly::host
