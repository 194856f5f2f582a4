/*
 * Checks the host's atomic file writing: AtomicFile::Create opens a private temporary beside the
 * target, Write appends chunks, and Commit moves the whole file over the target's name, while a
 * file dropped uncommitted removes its temporary. ReplaceHostFileAtomically does the same in one
 * call and keeps an existing file's mode, refusing folders, FIFOs, devices, links and missing
 * folders with a message. MoveIntoPlace puts a temporary written by another writer in place only
 * when its size matches and no link stands at the target, and IsAtomicFileTemporary recognises the
 * temporary names. NoteWrittenUnflushed collects files that FlushWrittenFiles later flushes once.
 */
#include "platform/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testing/TempFolder.h"

namespace tessaly::host {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  // Every path the tests touch lies inside the test's own temporary folder.
  std::string At(const std::string& name) const { return folder_.path() + "/" + name; }
  static void Make(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // lstat reports the link itself, not its target; the mask keeps permission and special bits
  // only.
  static unsigned ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  // Sorted so a listing compares equal regardless of directory order, and so any stray temporary
  // shows up.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempFolder folder_;
};

TEST_F(AtomicFileTest, StreamsChunksIntoANewFileWithTheUmaskMode) {
  // With umask 027 a new file gets 0666 minus 027, which is 0640, checked after the commit.
  const mode_t mask = ::umask(027);
  Result<AtomicFile> file = AtomicFile::Create(At("out.bin"));
  ASSERT_TRUE(file) << file.message();
  // The half-written content is private to the owner and not yet visible under the target's name.
  EXPECT_EQ(ModeOf(file->temporary()), 0600u);
  EXPECT_FALSE(fs::exists(At("out.bin")));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(file->Write("chunk" + std::to_string(i) + ";"));
  // The old umask is restored before the assertion, so a failed commit cannot leave it changed for
  // later tests.
  const Status committed = file->Commit();
  ::umask(mask);
  ASSERT_TRUE(committed) << committed.message();
  EXPECT_EQ(Read(At("out.bin")), "chunk0;chunk1;chunk2;");
  EXPECT_EQ(ModeOf(At("out.bin")), 0640u);
  // Only the target remains; the commit left no temporary behind.
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.bin"});
}

TEST_F(AtomicFileTest, KeepsTheModeOfAnExistingFile) {
  // Each mode must come through a replacement, including read-only 0444.
  for (unsigned mode : {0600u, 0640u, 0755u, 0444u}) {
    Make(At("kept"), "old");
    fs::permissions(At("kept"), fs::perms(mode));
    const Status replaced = ReplaceHostFileAtomically(At("kept"), "new");
    ASSERT_TRUE(replaced) << replaced.message();
    EXPECT_EQ(Read(At("kept")), "new");
    EXPECT_EQ(ModeOf(At("kept")), mode) << std::oct << mode;
    // Resets to 0600 so the next round's Make can open the file; a 0444 file would refuse the
    // write.
    fs::permissions(At("kept"), fs::perms(0600));
  }
}

TEST_F(AtomicFileTest, RemovesTheTemporaryFileWhenNotCommitted) {
  Make(At("target"), "old");
  std::string temporary;
  {
    Result<AtomicFile> file = AtomicFile::Create(At("target"));
    ASSERT_TRUE(file) << file.message();
    ASSERT_TRUE(file->Write("abandoned"));
    temporary = file->temporary();
    EXPECT_TRUE(fs::exists(temporary));
  }
  // Leaving the scope without Commit deletes the temporary and leaves the old target as it was.
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(Read(At("target")), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"target"});
}

// What is not a regular file or a new name is refused with a message, and stays as it was.
TEST_F(AtomicFileTest, RefusesEverythingButARegularFileOrANewName) {
  fs::create_directory(At("folder"));
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  Make(At("victim.txt"), "victim");
  fs::create_symlink(At("victim.txt"), At("link-to-file"));
  fs::create_symlink(At("folder"), At("link-to-folder"));
  // A link to a device is a case of its own: the link must be refused before the device is even
  // looked at.
  fs::create_symlink("/dev/null", At("link-to-device"));
  fs::create_symlink(At("missing"), At("dangling"));
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {At("folder"), "it is a folder"},
      {At("fifo"), "it is a FIFO"},
      {"/dev/null", "it is a device"},
      {"/dev/full", "it is a device"},
      {At("link-to-file"), "it is a symbolic link"},
      {At("link-to-folder"), "it is a symbolic link"},
      {At("link-to-device"), "it is a symbolic link"},
      {At("dangling"), "it is a symbolic link"},
      {At("no-such-folder/file"), "No such file or directory"},
      {At("folder") + "/", "not a file name"},
  };
  for (const auto& test : cases) {
    const Status status = ReplaceHostFileAtomically(test.path, "written");
    EXPECT_FALSE(status) << test.path;
    EXPECT_NE(status.message().find(test.says), std::string::npos) << test.path << ": " << status.message();
  }
  EXPECT_EQ(Read(At("victim.txt")), "victim");
  EXPECT_TRUE(fs::is_symlink(At("link-to-file")));
  EXPECT_TRUE(fs::is_empty(At("folder")));
  // Nothing is created through the dangling link.
  EXPECT_FALSE(fs::exists(At("missing")));
  // The listing shows every refused case left as it was, with no temporary left beside them.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling", "fifo", "folder", "link-to-device", "link-to-file",
                                                 "link-to-folder", "victim.txt"}));
}

TEST_F(AtomicFileTest, CommitFailsWhenTheTargetBecameAFolderMeanwhile) {
  Result<AtomicFile> file = AtomicFile::Create(At("late"));
  ASSERT_TRUE(file) << file.message();
  ASSERT_TRUE(file->Write("data"));
  // The target name is taken by a folder after Create, so the failure comes only at Commit.
  fs::create_directory(At("late"));
  const Status committed = file->Commit();
  EXPECT_FALSE(committed);
  EXPECT_NE(committed.message().find("it is a folder"), std::string::npos) << committed.message();
  // The failed commit still removes its temporary.
  EXPECT_EQ(Entries(), std::vector<std::string>{"late"});
  // A second Commit after a failure fails as well.
  EXPECT_FALSE(file->Commit());
}

// Each file gets a fresh name, created exclusively: a link planted at one name is never followed.
TEST_F(AtomicFileTest, TemporaryNamesAreFreshAndBesideTheTarget) {
  Result<AtomicFile> first = AtomicFile::Create(At("out.pdb"));
  Result<AtomicFile> second = AtomicFile::Create(At("out.pdb"));
  ASSERT_TRUE(first && second);
  // Two files for one target never share a temporary name.
  EXPECT_NE(first->temporary(), second->temporary());
  for (const AtomicFile* file : {&*first, &*second}) {
    EXPECT_EQ(fs::path(file->temporary()).parent_path(), fs::path(folder_.path()));
    EXPECT_TRUE(IsAtomicFileTemporary(fs::path(file->temporary()).filename().string(), "out.pdb"))
        << file->temporary();
  }
}

TEST_F(AtomicFileTest, RecognisesItsOwnTemporaryNames) {
  // A 250-character target name must still yield a temporary that is recognised as its own.
  const std::string longName(250, 'n');
  Result<AtomicFile> file = AtomicFile::Create(At(longName));
  ASSERT_TRUE(file) << file.message();
  EXPECT_TRUE(IsAtomicFileTemporary(fs::path(file->temporary()).filename().string(), longName));
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".user.reg.0123abcd.tmp", true},   {".user.reg.0123ABCD.tmp", false}, {".user.reg.0123abc.tmp", false},
      {"user.reg.0123abcd.tmp", false},   {".user.reg.0123abcd", false},     {".system.reg.0123abcd.tmp", false},
      {".user.reg.0123abcdd.tmp", false}, {"reg1a2b0c3d.tmp", false},
  };
  for (const auto& test : cases) EXPECT_EQ(IsAtomicFileTemporary(test.name, "user.reg"), test.ours) << test.name;
}

// Content another writer put under a temporary name takes the target's place whole, with its own
// mode, or not at all.
TEST_F(AtomicFileTest, MovesAWholeFileIntoPlaceAndRefusesAShortOne) {
  Make(At("target.bin"), "old content");
  const std::string temporary = TemporaryPathBeside(At("target.bin"));
  EXPECT_TRUE(IsAtomicFileTemporary(fs::path(temporary).filename().string(), "target.bin"));

  Make(temporary, "new");
  // The third argument is the expected size: 3 bytes against 10 is refused, and the short
  // temporary is removed.
  EXPECT_FALSE(MoveIntoPlace(temporary, At("target.bin"), 10));  // 3 of 10 bytes
  EXPECT_EQ(Read(At("target.bin")), "old content");
  EXPECT_EQ(Entries(), std::vector<std::string>{"target.bin"});

  Make(temporary, "new content");
  ::chmod(temporary.c_str(), 0444);
  EXPECT_TRUE(MoveIntoPlace(temporary, At("target.bin"), 11));
  EXPECT_EQ(Read(At("target.bin")), "new content");
  EXPECT_EQ(ModeOf(At("target.bin")), 0444u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"target.bin"});

  // A link in the target's place is refused, and what it points to stays.
  Make(At("elsewhere"), "keep");
  fs::create_symlink(At("elsewhere"), At("link"));
  const std::string linked = TemporaryPathBeside(At("link"));
  Make(linked, "x");
  // The link in place makes the move fail; the temporary is still removed.
  EXPECT_FALSE(MoveIntoPlace(linked, At("link"), 1));
  EXPECT_TRUE(fs::is_symlink(At("link")));
  EXPECT_EQ(Read(At("elsewhere")), "keep");
  EXPECT_FALSE(fs::exists(linked));
}

// The files noted since the last flush are flushed once; a folder that went meanwhile fails the
// flush, and is not carried into the next one.
TEST_F(AtomicFileTest, FlushesTheNotedFilesOnceAndForgetsAFolderThatFailed) {
  fs::create_directories(At("a"));
  fs::create_directories(At("b"));
  for (const char* name : {"a/one", "a/two", "b/three"}) {
    std::ofstream(At(name)) << name;
    // Each file is noted after it is written, so the next flush covers all three.
    NoteWrittenUnflushed(At(name));
  }
  EXPECT_TRUE(FlushWrittenFiles().ok());
  NoteWrittenUnflushed(At("gone/four"));
  // "gone/four" lies in a folder that never existed, so the flush fails and names it.
  const Status failed = FlushWrittenFiles();
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(failed.message().find("gone"), std::string::npos) << failed.message();
  // The failed entry was dropped, so the next flush, with nothing noted, succeeds.
  EXPECT_TRUE(FlushWrittenFiles().ok());
}

}  // namespace
}  // namespace tessaly::host
