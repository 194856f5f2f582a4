/*
 * Tests the file helpers on the fixture's machine, where Windows paths such as C:\\work map to
 * host paths through Host(), and WriteHostFile and ReadHostFile reach the files directly. The
 * tests cover creating folders, checking emptiness and deleting recursively (including links, deep
 * trees and refused drive roots), small file helpers, block copies with progress and transform
 * callbacks, the atomic copy, the attribute-filtered finder and UniqueName with an injected clock.
 * Each test starts with C:\\work created by SetUp.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/FileCopy.h"
#include "support/FileFinder.h"
#include "support/FileUtils.h"
#include "support/UniqueName.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using host::FileAttribute::kDirectory;
using host::FileAttribute::kHidden;
using host::FileAttribute::kReadOnly;

// Every test works below C:\\work. The ASSERT in SetUp aborts the test when the folder cannot be
// made.
class FileOpsTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    ASSERT_TRUE(host::CreateDirectory("C:\\work"));
  }
};

TEST_F(FileOpsTest, ForceDirectoriesCreatesTheMissingParents) {
  // A trailing backslash is accepted, and all the missing levels are created in one call.
  EXPECT_TRUE(ForceDirectories("C:\\work\\a\\b\\c\\"));
  EXPECT_TRUE(fs::is_directory(Host("C:\\work\\a\\b\\c")));
  EXPECT_TRUE(ForceDirectories("C:\\work\\a"));  // existing
  EXPECT_TRUE(DirExists("C:\\work\\a\\b"));
  EXPECT_FALSE(ForceDirectories("Q:\\nowhere"));  // a drive that is not linked
  WriteHostFile("C:\\work\\file", "x");
  // A path component that is a file makes creation fail, and the file is not turned into a folder.
  EXPECT_FALSE(ForceDirectories("C:\\work\\file\\sub"));
  EXPECT_FALSE(DirExists("C:\\work\\file"));
}

// Emptiness with and without the trailing backslash; a file or a sub-folder counts, a folder that
// is gone is empty.
TEST_F(FileOpsTest, FolderIsEmptyLooksBeyondDotEntries) {
  ASSERT_TRUE(ForceDirectories("C:\\work\\empty"));
  ASSERT_TRUE(ForceDirectories("C:\\work\\holder\\sub"));
  ASSERT_TRUE(ForceDirectories("C:\\work\\withfile"));
  WriteHostFile("C:\\work\\withfile\\noext", "x");
  for (const char* slash : {"", "\\"}) {
    EXPECT_TRUE(FolderIsEmpty(std::string("C:\\work\\empty") + slash)) << slash;
    EXPECT_FALSE(FolderIsEmpty(std::string("C:\\work\\holder") + slash)) << slash;
    EXPECT_FALSE(FolderIsEmpty(std::string("C:\\work\\withfile") + slash)) << slash;
    EXPECT_TRUE(FolderIsEmpty(std::string("C:\\work\\gone") + slash)) << slash;
  }
}

TEST_F(FileOpsTest, DeleteDirectoryRemovesEverythingBelow) {
  ASSERT_TRUE(ForceDirectories("C:\\work\\tree\\sub\\deeper"));
  WriteHostFile("C:\\work\\tree\\a.txt", "a");
  WriteHostFile("C:\\work\\tree\\sub\\locked.txt", "b");
  WriteHostFile("C:\\work\\tree\\sub\\deeper\\c.txt", "c");
  ASSERT_TRUE(host::SetFileAttributes("C:\\work\\tree\\sub\\locked.txt", kReadOnly));

  // With false the folder itself stays, emptied. The read-only file does not stop the deletion.
  EXPECT_TRUE(DeleteDirectory("C:\\work\\tree\\", false));
  EXPECT_TRUE(fs::is_directory(Host("C:\\work\\tree")));
  EXPECT_TRUE(fs::is_empty(Host("C:\\work\\tree")));
  EXPECT_TRUE(DeleteDirectory("C:\\work\\tree", true));
  EXPECT_FALSE(fs::exists(Host("C:\\work\\tree")));
}

// Links below the folder are removed as links; what they point to keeps its content and its mode.
TEST_F(FileOpsTest, DeleteDirectoryNeverFollowsALink) {
  ASSERT_TRUE(ForceDirectories("C:\\outside\\folder"));
  WriteHostFile("C:\\outside\\folder\\MARKER", "m");
  WriteHostFile("C:\\outside\\locked.txt", "l");
  ASSERT_TRUE(host::SetFileAttributes("C:\\outside\\locked.txt", kReadOnly));
  ASSERT_TRUE(ForceDirectories("C:\\work\\tree\\sub"));
  fs::create_directory_symlink(Host("C:\\outside\\folder"), Host("C:\\work\\tree\\sub\\to-folder"));
  fs::create_symlink(Host("C:\\outside\\locked.txt"), Host("C:\\work\\tree\\to-file"));
  fs::create_symlink(Host("C:\\outside\\gone"), Host("C:\\work\\tree\\dangling"));
  // This links to the drive root. Following it would empty C:, which is why the check on system32
  // follows.
  fs::create_directory_symlink(Host("C:\\"), Host("C:\\work\\tree\\drive"));

  EXPECT_TRUE(DeleteDirectory("C:\\work\\tree", true));
  // symlink_status does not follow the link, so a leftover link, even a dangling one, would count
  // as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Host("C:\\work\\tree"))));
  EXPECT_EQ(ReadHostFile("C:\\outside\\folder\\MARKER"), "m");
  EXPECT_EQ(ReadHostFile("C:\\outside\\locked.txt"), "l");
  // value_or(0) makes a failed attribute read fail the check rather than pass it.
  EXPECT_EQ(host::FileAttributes("C:\\outside\\locked.txt").value_or(0) & kReadOnly, kReadOnly);
  EXPECT_TRUE(fs::is_directory(Host("C:\\windows\\system32")));
}

// A folder named through a link: emptying it would reach through the link, so only the link goes.
TEST_F(FileOpsTest, DeleteDirectoryRemovesALinkNamedAsTheFolderItself) {
  ASSERT_TRUE(ForceDirectories("C:\\outside"));
  WriteHostFile("C:\\outside\\MARKER", "m");
  fs::create_directory_symlink(Host("C:\\outside"), Host("C:\\work\\link"));
  // Emptying through the link is refused with false, and the link is left in place.
  EXPECT_FALSE(DeleteDirectory("C:\\work\\link\\", false));
  EXPECT_TRUE(fs::is_symlink(Host("C:\\work\\link")));
  EXPECT_TRUE(DeleteDirectory("C:\\work\\link\\", true));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Host("C:\\work\\link"))));
  EXPECT_EQ(ReadHostFile("C:\\outside\\MARKER"), "m");
}

// Folders nested deeper than any recursion would like are deleted all the same.
TEST_F(FileOpsTest, DeleteDirectoryHandlesDeepTrees) {
  std::string folder = "C:\\work\\deep";
  // 1000 levels of "\\d" make a path of over 2000 characters.
  for (int level = 0; level < 1000; ++level) folder += "\\d";
  ASSERT_TRUE(ForceDirectories(folder));
  WriteHostFile(folder + "\\leaf.txt", "leaf");
  EXPECT_TRUE(DeleteDirectory("C:\\work\\deep", true));
  EXPECT_FALSE(fs::exists(Host("C:\\work\\deep")));
}

// A drive is never emptied, whatever the caller asks; neither is an empty path (the current
// directory).
TEST_F(FileOpsTest, DeleteDirectoryRefusesDrivesAndEmptyPaths) {
  WriteHostFile("C:\\keep.txt", "keep");
  // A lower-case drive letter is refused too.
  for (const char* drive : {"C:", "C:\\", "c:\\", ""}) {
    EXPECT_FALSE(DeleteDirectory(drive, true)) << drive;
    EXPECT_TRUE(fs::exists(Host("C:\\keep.txt"))) << drive;
    EXPECT_TRUE(fs::is_directory(Host("C:\\windows"))) << drive;
  }
}

TEST_F(FileOpsTest, SmallFileHelpers) {
  WriteHostFile("C:\\work\\data.bin", std::string(1000, 'x'));
  // A missing file gives a size of -1. ReadFileText gives "" for a missing file, the same as for
  // an empty one.
  EXPECT_EQ(FileSize("C:\\work\\data.bin"), 1000);
  EXPECT_EQ(FileSize("C:\\work\\missing.bin"), -1);
  EXPECT_EQ(ReadFileText("C:\\work\\data.bin"), std::string(1000, 'x'));
  EXPECT_EQ(ReadFileText("C:\\work\\missing.bin"), "");

  ASSERT_TRUE(host::SetFileAttributes("C:\\work\\data.bin", kReadOnly));
  // A plain delete fails on a read-only file, while DeleteFileForced removes it.
  EXPECT_FALSE(host::DeleteFile("C:\\work\\data.bin"));
  EXPECT_TRUE(DeleteFileForced("C:\\work\\data.bin"));
  EXPECT_FALSE(fs::exists(Host("C:\\work\\data.bin")));

  ASSERT_TRUE(ForceDirectories("C:\\work\\A long folder name"));
  // ShortPath returns the host's short name, which differs here because the name has spaces. A
  // path that does not exist comes back unchanged.
  EXPECT_EQ(ShortPath("C:\\work\\A long folder name"), host::ShortPathName("C:\\work\\A long folder name"));
  EXPECT_NE(ShortPath("C:\\work\\A long folder name"), "C:\\work\\A long folder name");
  EXPECT_EQ(ShortPath("C:\\work\\not there"), "C:\\work\\not there");
}

TEST_F(FileOpsTest, CopyInBlocksWithProgressAndTransform) {
  std::string data(300000, '\0');
  // Multiplying the offset by 7 gives bytes that vary with position, so a misplaced block would
  // show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  WriteHostFile("C:\\work\\source.bin", data);
  // A fixed write time lets the test compare the copy's time with the source's.
  ASSERT_TRUE(host::SetLastWriteTime("C:\\work\\source.bin", 132000000000000000ull));

  std::vector<uint64_t> blocks;
  // The callback runs once per block. block is that block's length and copied is the running total
  // including it, so the third call gets 131072 * 2 + 37856 = 300000.
  const CopyProgress progress = [&](std::string_view source, std::string_view target,
                                    uint64_t block, uint64_t size, uint64_t copied) {
    EXPECT_EQ(source, "C:\\work\\source.bin");
    EXPECT_EQ(target, "C:\\work\\target.bin");
    EXPECT_EQ(size, 300000u);
    blocks.push_back(block);
    EXPECT_EQ(copied, 131072u * (blocks.size() - 1) + block);
    return true;
  };
  const CopyTransform invert = [](char* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<char>(~buffer[i]);
  };
  ASSERT_TRUE(CopyFileEx("C:\\work\\source.bin", "C:\\work\\target.bin", progress, false, invert));
  // 300000 bytes split into blocks of 131072 leave a last block of 37856.
  EXPECT_EQ(blocks, (std::vector<uint64_t>{131072, 131072, 37856}));
  std::string inverted = data;
  invert(inverted.data(), inverted.size());
  EXPECT_EQ(ReadHostFile("C:\\work\\target.bin"), inverted);
  EXPECT_EQ(host::LastWriteTime("C:\\work\\target.bin"), host::LastWriteTime("C:\\work\\source.bin"));

  // Appending puts the copy after what the target holds.
  WriteHostFile("C:\\work\\small.bin", "tail");
  WriteHostFile("C:\\work\\log.bin", "head-");
  // Progress and transform may both be null. true means append, so the copy lands after the
  // target's existing bytes.
  ASSERT_TRUE(CopyFileEx("C:\\work\\small.bin", "C:\\work\\log.bin", nullptr, true, nullptr));
  EXPECT_EQ(ReadHostFile("C:\\work\\log.bin"), "head-tail");
}

TEST_F(FileOpsTest, CopyFailures) {
  // A missing source creates no target.
  EXPECT_FALSE(CopyFileSimple("C:\\work\\missing.bin", "C:\\work\\target.bin"));
  EXPECT_FALSE(fs::exists(Host("C:\\work\\target.bin")));

  // A progress callback that says stop fails the copy; the half-written target stays.
  WriteHostFile("C:\\work\\source.bin", std::string(200000, 'a'));
  const CopyProgress stop = [](std::string_view, std::string_view, uint64_t, uint64_t, uint64_t) {
    return false;
  };
  // The callback refuses the first block, after it has been written, so the target keeps exactly
  // 131072 bytes.
  EXPECT_FALSE(CopyFileSimple("C:\\work\\source.bin", "C:\\work\\target.bin", stop));
  EXPECT_EQ(fs::file_size(Host("C:\\work\\target.bin")), 131072u);

  // The target's folder is missing, so the copy fails; the folder is not created.
  EXPECT_FALSE(CopyFileSimple("C:\\work\\source.bin", "C:\\work\\no folder\\target.bin"));
}

// The atomic copy: the whole new content (transformed, with the source's time) or, after a failure
// at any block, the old target untouched and no temporary file beside it.
TEST_F(FileOpsTest, AnAtomicCopyReplacesItsTargetWholeOrNotAtAll) {
  WriteHostFile("C:\\work\\source.bin", std::string(300000, 'n'));
  ASSERT_TRUE(host::SetLastWriteTime("C:\\work\\source.bin", 132000000000000000ull));
  const CopyTransform upper = [](char* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) buffer[i] = 'N';
  };
  // A stopAt of 1 fails after the first block. A stopAt of 3 fails after the last one, so even a
  // failure at the final block must leave the old target.
  for (const uint64_t stopAt : {uint64_t{1}, uint64_t{3}}) {
    WriteHostFile("C:\\work\\target.bin", "the old target");
    const CopyProgress stop = [&](std::string_view, std::string_view, uint64_t, uint64_t, uint64_t copied) {
      // The callback returns false once copied reaches the limit: 131072 for a stopAt of 1, and
      // min(393216, 300000) = 300000 for a stopAt of 3.
      return copied < std::min<uint64_t>(stopAt * 131072, 300000);
    };
    EXPECT_FALSE(CopyFileAtomically("C:\\work\\source.bin", "C:\\work\\target.bin", stop, upper));
    EXPECT_EQ(ReadHostFile("C:\\work\\target.bin"), "the old target");
    size_t entries = 0;
    // Only source.bin and target.bin may remain in the folder.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Host("C:\\work"))) ++entries;
    EXPECT_EQ(entries, 2u) << "a temporary file is left after block " << stopAt;
  }
  ASSERT_TRUE(CopyFileAtomically("C:\\work\\source.bin", "C:\\work\\target.bin", nullptr, upper));
  EXPECT_EQ(ReadHostFile("C:\\work\\target.bin"), std::string(300000, 'N'));
  EXPECT_EQ(host::LastWriteTime("C:\\work\\target.bin"), host::LastWriteTime("C:\\work\\source.bin"));
}

TEST_F(FileOpsTest, CopyOfAnEmptyFileKeepsTimeAndAttributes) {
  // An empty source still has its time and read-only attribute carried over.
  WriteHostFile("C:\\work\\empty.txt", "");
  ASSERT_TRUE(host::SetLastWriteTime("C:\\work\\empty.txt", 130000000000000000ull));
  ASSERT_TRUE(host::SetFileAttributes("C:\\work\\empty.txt", kReadOnly));
  ASSERT_TRUE(CopyFileSimple("C:\\work\\empty.txt", "C:\\work\\copy.txt"));
  EXPECT_EQ(fs::file_size(Host("C:\\work\\copy.txt")), 0u);
  EXPECT_EQ(host::LastWriteTime("C:\\work\\copy.txt"), 130000000000000000ull);
  EXPECT_EQ(host::FileAttributes("C:\\work\\copy.txt").value_or(0) & kReadOnly, kReadOnly);
}

TEST_F(FileOpsTest, FinderFiltersByAttributes) {
  WriteHostFile("C:\\work\\a.txt", "aa");
  WriteHostFile("C:\\work\\b.txt", "bbb");
  ASSERT_TRUE(host::SetFileAttributes("C:\\work\\b.txt", kHidden));
  ASSERT_TRUE(ForceDirectories("C:\\work\\sub.txt"));
  ASSERT_TRUE(host::SetLastWriteTime("C:\\work\\a.txt", 132000000000000000ull));

  // The collected names are sorted because the order of the find is not fixed.
  const auto found = [](std::string_view pattern, uint32_t include, uint32_t exclude) {
    std::vector<std::string> names;
    TSearchRecEx rec;
    for (bool more = FindFirstEx(pattern, include, exclude, rec); more; more = FindNextEx(rec)) {
      names.push_back(rec.Name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  using Names = std::vector<std::string>;
  // With no include and no exclude filter, the hidden file and the folder named sub.txt are listed
  // too.
  EXPECT_EQ(found("C:\\work\\*.txt", 0, 0), (Names{"a.txt", "b.txt", "sub.txt"}));
  // Excluding the directory attribute drops sub.txt.
  EXPECT_EQ(found("C:\\work\\*.txt", 0, kDirectory | kVolumeIdAttribute), (Names{"a.txt", "b.txt"}));
  // The include mask asks for the archive attribute, which only a.txt carries here.
  EXPECT_EQ(found("C:\\work\\*", host::FileAttribute::kArchive, 0), (Names{"a.txt"}));
  EXPECT_EQ(found("C:\\work\\*.none", 0, 0), Names{});

  TSearchRecEx rec;
  ASSERT_TRUE(FindFirstEx("C:\\work\\a.txt", 0, 0, rec));
  EXPECT_EQ(rec.Path, "C:\\work\\");
  EXPECT_EQ(rec.FullName, "C:\\work\\a.txt");
  EXPECT_EQ(rec.Size, 2u);
  // An include of 0 is reported back as kAnyFileAttribute.
  EXPECT_EQ(rec.IncludeAttr, kAnyFileAttribute);
  // Time holds the local DOS form of the file's write time.
  EXPECT_EQ(rec.Time, host::FileTimeToLocalDosDateTime(132000000000000000ull));
  EXPECT_FALSE(FindNextEx(rec));
  // After the last match the search handle is released.
  EXPECT_FALSE(rec.FindHandle.has_value());
}

// The clock is the test's: each call reads the next moment.
TEST_F(FileOpsTest, UniqueNamesAvoidExistingEntries) {
  // The clock's moment depends only on hundredths, so it returns the same time until something
  // changes the counter.
  int hundredths = 0;
  const LocalClock clock = [&hundredths] {
    LocalDateTime time{2024, 1, 1, 0, 0, 0, 0};
    time.millisecond = (hundredths % 100) * 10;
    time.second = hundredths / 100;
    return time;
  };
  const std::string first = UniqueName("C:\\work", "", "", true, clock);
  EXPECT_EQ(first, "1DM00000");  // day 1 + 365 * 4 + 1 = 1462; hundredth 0
  // The folder's trailing backslash does not matter, and an unused name comes back the same.
  EXPECT_EQ(UniqueName("C:\\work\\", "", "", true, clock), first);  // unused: the same name
  ASSERT_TRUE(host::CreateDirectory("C:\\work\\" + first));
  hundredths = 0;
  // This clock advances on each read, so retrying after the taken name sees the next hundredth.
  const std::string clocked = UniqueName("C:\\work", "", "", true, [&] {
    LocalDateTime time = clock();
    ++hundredths;
    return time;
  });
  EXPECT_EQ(clocked, "1DM00001");  // the taken name made it read the clock again

  hundredths = 0;

  // With true the name is kept to eight characters: the prefix cut to four plus four characters of
  // the stamp. With false the whole prefix is followed by the whole stamp.
  EXPECT_EQ(UniqueName("C:\\work", "Setup", ".bat", true, clock), "Setu0000.bat");
  EXPECT_EQ(UniqueName("C:\\work", "Setup", ".bat", false, clock), "Setup1DM00000.bat");
  EXPECT_EQ(UniqueName("C:\\work", "LongPrefixName", "", true, clock), "Long0000");
}

}  // namespace
}  // namespace tessaly
