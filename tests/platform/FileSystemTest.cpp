/*
 * Tests the layer that maps Windows paths on drive C onto a host folder, which MachineFixture
 * fills through MakeFile, MakeFolder and OnC. Lookups ignore case but keep the host's spelling.
 * DOS attributes are split between permission bits and the user.DOSATTRIB extended attribute, and
 * timestamps convert between FILETIME, Unix time and local DOS date-times. The remaining tests
 * cover the File handle, wildcard folder searches, temporary names and atomic replacement. Each
 * test acts only through the public calls and then inspects the host files directly with
 * std::filesystem, stat and getxattr.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "platform/Path.h"
#include "tests/testing/MachineFixture.h"
#include "tests/testing/ScopedEnv.h"

namespace fs = std::filesystem;

namespace tessaly::host {
namespace {

using namespace FileAttribute;

// Binary mode gives the assertions the bytes exactly as stored. A missing file fails the stream
// and yields an empty string.
std::string ReadHost(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Yields the raw attribute value, or nothing when the attribute is absent or its value does not
// fit the 64-byte buffer, because getxattr then fails.
std::optional<std::string> DosAttrib(const std::string& hostPath) {
  char text[64];
  const ssize_t length = getxattr(hostPath.c_str(), "user.DOSATTRIB", text, sizeof text);
  if (length < 0) return std::nullopt;
  return std::string(text, static_cast<size_t>(length));
}

// Not every host file system accepts user.* attributes, so a throwaway file is tried first. The
// DOSATTRIB test skips itself when this returns false.
bool HostHasXattrs(const std::string& folder) {
  const std::string probe = folder + "/.xattr-probe";
  std::ofstream(probe) << "";
  const bool supported = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return supported;
}

// The local time zone for one test, restored afterwards.
class TimeZone {
 public:
  // tzset rereads TZ, so localtime and mktime use the new zone at once.
  explicit TimeZone(const char* zone) {
    zone_.emplace("TZ", zone);
    tzset();
  }
  // zone_ is reset before tzset so that tzset reads the restored TZ and later tests see the host's
  // zone again.
  ~TimeZone() {
    zone_.reset();
    tzset();
  }

 private:
  // Held in an optional so the destructor can end the override before calling tzset.
  std::optional<test::ScopedEnv> zone_;
};

class FileSystemTest : public test::MachineFixture {};

// A regular file reports kArchive, a leading dot adds kHidden, and a folder reports only
// kDirectory. FileExists is false for folders, just as DirectoryExists is false for files.
TEST_F(FileSystemTest, AttributesAsWineReportsThem) {
  MakeFile(OnC("plain.txt"));
  MakeFile(OnC(".profile"));
  MakeFolder(OnC("folder"));
  EXPECT_EQ(FileAttributes("C:\\PLAIN.TXT"), kArchive);
  EXPECT_EQ(FileAttributes("C:\\.profile"), kArchive | kHidden);
  EXPECT_EQ(FileAttributes("C:\\folder"), kDirectory);
  EXPECT_FALSE(FileAttributes("C:\\missing"));
  EXPECT_TRUE(FileExists("C:\\plain.txt"));
  EXPECT_FALSE(FileExists("C:\\folder"));
  EXPECT_TRUE(DirectoryExists("C:\\FOLDER"));
  EXPECT_FALSE(DirectoryExists("C:\\plain.txt"));
}

// Setting kReadOnly turns 0644 into 0444, and clearing it brings back 0644 here. Reading stays
// allowed while the file is locked.
TEST_F(FileSystemTest, ReadOnlyLivesInThePermissionBits) {
  MakeFile(OnC("locked.txt"), "data");
  fs::permissions(OnC("locked.txt"), fs::perms(0644));
  ASSERT_TRUE(SetFileAttributes("C:\\locked.txt", kReadOnly));
  EXPECT_EQ(fs::status(OnC("locked.txt")).permissions() & fs::perms::all, fs::perms(0444));
  EXPECT_EQ(FileAttributes("C:\\locked.txt").value() & kReadOnly, kReadOnly);
  // Windows refuses these even to a process the host would let through.
  EXPECT_FALSE(DeleteFile("C:\\locked.txt"));
  EXPECT_FALSE(WriteWholeFile("C:\\locked.txt", "new"));
  EXPECT_FALSE(File::Open("C:\\locked.txt", File::Access::kReadWrite, File::Disposition::kOpenExisting));
  EXPECT_TRUE(File::Open("C:\\locked.txt", File::Access::kRead, File::Disposition::kOpenExisting));
  EXPECT_EQ(ReadHost(OnC("locked.txt")), "data");

  ASSERT_TRUE(SetFileAttributes("C:\\locked.txt", kNormal));
  EXPECT_EQ(fs::status(OnC("locked.txt")).permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_TRUE(DeleteFile("C:\\locked.txt"));
}

// Hidden, system and archive are kept as hex text: kHidden|kArchive is 0x02+0x20 and so becomes
// 0x22. The attribute is dropped when the value equals what is reported without it, which is
// kArchive for a file and nothing for a folder. kNormal on a file therefore needs an explicit 0x0,
// and kDirectory is reported but never stored.
TEST_F(FileSystemTest, HiddenSystemAndArchiveLiveInDosAttrib) {
  if (!HostHasXattrs(driveC_)) GTEST_SKIP() << "the temporary folder's file system has no extended attributes";
  MakeFile(OnC("file.dat"));
  MakeFolder(OnC("dir"));
  struct Case {
    const char* path;
    uint32_t set;
    uint32_t reported;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"C:\\file.dat", kHidden | kSystem, kHidden | kSystem, "0x6"},
      {"C:\\file.dat", kHidden | kArchive, kHidden | kArchive, "0x22"},
      {"C:\\file.dat", kNormal, kNormal, "0x0"},
      {"C:\\file.dat", kArchive, kArchive, std::nullopt},  // the default needs no attribute
      {"C:\\dir", kHidden, kDirectory | kHidden, "0x2"},
      {"C:\\dir", kNormal, kDirectory, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetFileAttributes(c.path, c.set)) << c.path;
    EXPECT_EQ(FileAttributes(c.path), c.reported) << c.path << " " << c.set;
    EXPECT_EQ(DosAttrib(*HostPath(c.path)), c.stored) << c.path << " " << c.set;
  }
  // What Wine writes is read back; a value in another form is ignored.
  setxattr(OnC("file.dat").c_str(), "user.DOSATTRIB", "0x4", 3, 0);
  // A stored 0x4 alone yields kSystem, with no kArchive added.
  EXPECT_EQ(FileAttributes("C:\\file.dat"), kSystem);
  setxattr(OnC("file.dat").c_str(), "user.DOSATTRIB", "\x01\x02", 2, 0);
  // Bytes that are not hex text fall back to the default kArchive.
  EXPECT_EQ(FileAttributes("C:\\file.dat"), kArchive);
}

// FILETIME counts 100 ns units from 1601, and 116444736000000000 is the Unix epoch in those units.
// The extra 1234567 units are 0.1234567 s, which stat shows as 123456700 ns, so both directions
// keep the full precision.
TEST_F(FileSystemTest, LastWriteTimeKeepsHundredNanosecondUnits) {
  MakeFile(OnC("timed.txt"));
  const FileTime unixEpoch = 116444736000000000ull;
  const FileTime time = unixEpoch + 1700000000ull * 10000000ull + 1234567;
  ASSERT_TRUE(SetLastWriteTime("C:\\timed.txt", time));
  EXPECT_EQ(LastWriteTime("C:\\TIMED.TXT"), time);
  struct stat info {};
  ASSERT_EQ(stat(OnC("timed.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456700);

  const FileTime now = SystemTimeAsFileTime();
  EXPECT_GT(now, unixEpoch + 1700000000ull * 10000000ull);
  EXPECT_FALSE(LastWriteTime("C:\\missing"));
}

TEST_F(FileSystemTest, DosDateTimeIsLocalTime) {
  TimeZone zone("CET-1");  // one hour east of UTC, no daylight saving
  const FileTime unixEpoch = 116444736000000000ull;
  auto fileTime = [&](int64_t unixSeconds) { return unixEpoch + static_cast<FileTime>(unixSeconds) * 10000000ull; };
  // 2024-02-29 12:34:57 UTC is 13:34:57 local; DOS keeps two-second steps, rounded down.
  const uint32_t dos = FileTimeToLocalDosDateTime(fileTime(1709210097));
  // DOS date bits are year-1980 in 9-15, month in 5-8 and day in 0-4. DOS time bits are hour in
  // 11-15, minute in 5-10 and seconds/2 in 0-4. Here 57 s is stored as 28, so reading back gives
  // :56, one second earlier.
  EXPECT_EQ(dos >> 16, static_cast<uint32_t>(((2024 - 1980) << 9) | (2 << 5) | 29));
  EXPECT_EQ(dos & 0xFFFF, static_cast<uint32_t>((13 << 11) | (34 << 5) | (56 / 2)));
  EXPECT_EQ(LocalDosDateTimeToFileTime(dos), fileTime(1709210096));

  // 0x0021 as a date is (1 << 5) | 1, that is 1980-01-01, with a zero time.
  EXPECT_EQ(FileTimeToLocalDosDateTime(fileTime(0)), 0x00210000u);  // before 1980: its first moment
  // Impossible fields fail instead of rolling over into the next month or day. 2023 is not a leap
  // year.
  EXPECT_FALSE(LocalDosDateTimeToFileTime(0));                      // month 0, day 0
  EXPECT_FALSE(LocalDosDateTimeToFileTime(((2023u - 1980) << 25) | (2u << 21) | (29u << 16)));  // 2023-02-29
  EXPECT_FALSE(LocalDosDateTimeToFileTime(0x00210000u | (24u << 11)));                          // hour 24

  // The same DOS time again in another zone: the answer kept from the first zone must not serve.
  TimeZone east("EET-2");
  // 13:34:56 in EET-2 is 11:34:56 UTC, one hour before the CET-1 answer.
  EXPECT_EQ(LocalDosDateTimeToFileTime(dos), fileTime(1709210096 - 3600));
}

// Seeking to 6 and reading returns the 5 bytes "world", and a further read at the end returns 0.
// Truncate cuts at the current position 5, leaving "hello", so the write after SeekToEnd gives
// "hello!". "data" finds the existing Data folder, while the new file keeps the spelling given,
// Log.bin.
TEST_F(FileSystemTest, FileReadsWritesSeeksAndTruncates) {
  MakeFolder(OnC("Data"));
  std::optional<File> file = File::Open("C:\\data\\Log.bin", File::Access::kReadWrite, File::Disposition::kCreateNew);
  ASSERT_TRUE(file);
  EXPECT_TRUE(fs::exists(OnC("Data/Log.bin")));
  ASSERT_TRUE(file->Write("hello world", 11));
  EXPECT_EQ(file->Position(), 11u);
  EXPECT_EQ(file->Size(), 11u);
  ASSERT_TRUE(file->Seek(6));
  char buffer[16] = {};
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 0u);
  ASSERT_TRUE(file->Seek(5));
  ASSERT_TRUE(file->Truncate());
  ASSERT_TRUE(file->SeekToEnd());
  ASSERT_TRUE(file->Write("!", 1));
  ASSERT_TRUE(file->Flush());

  // The descriptor does not leak into programs the engine starts.
  bool sawDescriptor = false;
  // Each entry of /proc/self/fd links to the open object. The error_code overload stops an entry
  // that cannot be read from throwing.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) != OnC("Data/Log.bin")) continue;
    sawDescriptor = true;
    EXPECT_TRUE(fcntl(std::stoi(entry.path().filename()), F_GETFD) & FD_CLOEXEC);
  }
  EXPECT_TRUE(sawDescriptor);

  // The moved-from File reports closed, so only one object still owns the descriptor.
  // ReadWholeFile after Close sees the flushed content.
  File moved = std::move(*file);
  EXPECT_FALSE(file->IsOpen());
  moved.Close();
  EXPECT_FALSE(moved.IsOpen());
  EXPECT_EQ(ReadWholeFile("C:\\DATA\\LOG.BIN"), "hello!");
}

// kCreateNew fails on an existing file, and kOpenExisting fails on a missing file or a folder.
// kCreateAlways needs the parent folder and empties an existing file, while kOpenAlways keeps its
// content. Either spelling reaches the one host file instead of creating a second.
TEST_F(FileSystemTest, FileDispositions) {
  MakeFile(OnC("exists.txt"), "old");
  using A = File::Access;
  using D = File::Disposition;
  EXPECT_FALSE(File::Open("C:\\exists.txt", A::kWrite, D::kCreateNew));
  EXPECT_FALSE(File::Open("C:\\missing.txt", A::kRead, D::kOpenExisting));
  EXPECT_FALSE(File::Open("C:\\windows", A::kRead, D::kOpenExisting));  // a folder
  EXPECT_FALSE(File::Open("C:\\no\\such\\folder.txt", A::kWrite, D::kCreateAlways));
  EXPECT_TRUE(File::Open("C:\\EXISTS.TXT", A::kWrite, D::kOpenAlways));
  EXPECT_EQ(ReadHost(OnC("exists.txt")), "old");
  EXPECT_TRUE(File::Open("C:\\Exists.txt", A::kWrite, D::kCreateAlways));
  EXPECT_EQ(ReadHost(OnC("exists.txt")), "");
  EXPECT_FALSE(fs::exists(OnC("Exists.txt")));
}

// CreateDirectory makes one level only and fails when the name exists in any case. MoveFile
// refuses an existing target, but a change of case alone renames the same file, after which the
// old spelling still finds it.
TEST_F(FileSystemTest, FoldersFilesMovesAndCopies) {
  EXPECT_TRUE(CreateDirectory("C:\\Apps"));
  EXPECT_FALSE(CreateDirectory("C:\\APPS"));           // exists in another case
  EXPECT_FALSE(CreateDirectory("C:\\missing\\child"));  // no parent
  ASSERT_TRUE(WriteWholeFile("C:\\apps\\one.txt", "1"));
  EXPECT_TRUE(fs::exists(OnC("Apps/one.txt")));
  EXPECT_FALSE(RemoveDirectory("C:\\apps"));  // not empty

  ASSERT_TRUE(WriteWholeFile("C:\\apps\\two.txt", "2"));
  EXPECT_FALSE(MoveFile("C:\\apps\\one.txt", "C:\\APPS\\TWO.TXT"));
  EXPECT_TRUE(MoveFile("C:\\apps\\one.txt", "C:\\apps\\ONE.TXT"));  // a change of case only
  EXPECT_TRUE(fs::exists(OnC("Apps/ONE.TXT")));
  EXPECT_FALSE(fs::exists(OnC("Apps/one.txt")));
  EXPECT_TRUE(MoveFile("C:\\apps\\one.txt", "C:\\Moved.txt"));
  EXPECT_EQ(ReadHost(OnC("Moved.txt")), "1");
  EXPECT_FALSE(MoveFile("C:\\apps\\missing.txt", "C:\\other.txt"));

  // CopyFile carries content, last write time and attributes. Its third argument refuses an
  // existing target when true, and a read-only target or the source itself is refused either way.
  ASSERT_TRUE(SetLastWriteTime("C:\\moved.txt", 130000000000000000ull));
  ASSERT_TRUE(SetFileAttributes("C:\\moved.txt", kReadOnly | kArchive));
  ASSERT_TRUE(CopyFile("C:\\moved.txt", "C:\\apps\\Copy.txt", true));
  EXPECT_EQ(ReadHost(OnC("Apps/Copy.txt")), "1");
  EXPECT_EQ(LastWriteTime("C:\\apps\\copy.txt"), 130000000000000000ull);
  EXPECT_EQ(FileAttributes("C:\\apps\\copy.txt"), kReadOnly | kArchive);
  EXPECT_FALSE(CopyFile("C:\\apps\\two.txt", "C:\\apps\\COPY.TXT", false));  // read-only target
  EXPECT_FALSE(CopyFile("C:\\apps\\two.txt", "C:\\apps\\Copy.txt", true));
  EXPECT_FALSE(CopyFile("C:\\apps\\two.txt", "C:\\APPS\\TWO.TXT", false));  // itself
  EXPECT_EQ(ReadHost(OnC("Apps/two.txt")), "2");
  EXPECT_TRUE(CopyFile("C:\\apps\\two.txt", "C:\\moved2.txt", false));

  // DeleteFile refuses folders and files already gone. FileSize reports 0 for a folder and nothing
  // for a missing file.
  EXPECT_FALSE(DeleteFile("C:\\apps"));
  EXPECT_TRUE(DeleteFile("C:\\apps\\two.txt"));
  EXPECT_FALSE(DeleteFile("C:\\apps\\two.txt"));
  EXPECT_EQ(FileSize("C:\\moved2.txt"), 1u);
  EXPECT_EQ(FileSize("C:\\apps"), 0u);
  EXPECT_FALSE(FileSize("C:\\apps\\two.txt"));
  // The copy kept kReadOnly, which must be cleared before DeleteFile can remove it.
  ASSERT_TRUE(SetFileAttributes("C:\\apps\\copy.txt", kNormal));
  EXPECT_TRUE(DeleteFile("C:\\apps\\copy.txt"));
  EXPECT_TRUE(RemoveDirectory("C:\\APPS"));
  EXPECT_FALSE(fs::exists(OnC("Apps")));
}

// "*" and "*.*" both match every name, dots and dotless names included. "?" stands for exactly one
// character, and "*." matches names without a dot. A pattern without wildcards matches its name in
// any case and reports the host spelling. Forward slashes are accepted, and a missing folder gives
// no search.
TEST_F(FileSystemTest, FolderSearchFollowsWindowsWildcards) {
  for (const char* name : {"a.txt", "B.TXT", "readme", "c.doc", "ab.txt", "notes.txt.bak"}) MakeFile(OnC("s/") + name, "x");
  MakeFolder(OnC("s/sub"));
  using Names = std::set<std::string>;
  const Names all = {".", "..", "a.txt", "B.TXT", "readme", "c.doc", "ab.txt", "notes.txt.bak", "sub"};
  const std::pair<const char*, Names> cases[] = {
      {"C:\\s\\*", all},
      {"C:\\S\\*.*", all},
      {"C:\\s\\*.txt", {"a.txt", "B.TXT", "ab.txt"}},
      {"C:\\s\\?.TXT", {"a.txt", "B.TXT"}},
      {"C:\\s\\???.txt", {}},
      {"C:\\s\\*.", {"readme", "sub"}},
      {"C:\\s\\*.*.bak", {"notes.txt.bak"}},
      {"C:\\s\\README", {"readme"}},
      {"c:/s/sub", {"sub"}},
      {"C:\\s\\missing*", {}},
      {"C:\\nowhere\\*", {}},
  };
  for (const auto& [pattern, expected] : cases) {
    Names found;
    // Start yields nothing when no entry matches; otherwise it already stands on the first match,
    // hence the do-while.
    if (std::optional<FolderSearch> search = FolderSearch::Start(pattern)) {
      do {
        found.insert(search->Current().name);
      } while (search->Next());
    }
    EXPECT_EQ(found, expected) << pattern;
  }
}

// Entries come as ".", "..", then the folder's own entries. The dot entries report kDirectory, and
// once Next returns false it keeps returning false.
TEST_F(FileSystemTest, FolderSearchReportsEntriesAndDotsFirst) {
  MakeFile(OnC("f/data.bin"), "12345");
  ASSERT_TRUE(SetLastWriteTime("C:\\f\\data.bin", 130000000000000000ull));
  std::optional<FolderSearch> search = FolderSearch::Start("C:\\f\\*");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->Current().name, ".");
  EXPECT_EQ(search->Current().attributes, kDirectory);
  ASSERT_TRUE(search->Next());
  EXPECT_EQ(search->Current().name, "..");
  ASSERT_TRUE(search->Next());
  EXPECT_EQ(search->Current().name, "data.bin");
  EXPECT_EQ(search->Current().size, 5u);
  EXPECT_EQ(search->Current().attributes, kArchive);
  EXPECT_EQ(search->Current().lastWriteTime, 130000000000000000ull);
  EXPECT_FALSE(search->Next());
  EXPECT_FALSE(search->Next());

  // A drive root has no "." and "..".
  std::optional<FolderSearch> root = FolderSearch::Start("C:\\*");
  ASSERT_TRUE(root);
  do {
    EXPECT_NE(root->Current().name, ".");
    EXPECT_NE(root->Current().name, "..");
  } while (root->Next());
}

// The name takes at most three characters of the prefix, four upper-case hex digits and ".tmp". It
// keeps the folder's spelling as given, adds a missing backslash, and creates the file empty.
TEST_F(FileSystemTest, TempFileNamesAreNewEmptyFiles) {
  MakeFolder(OnC("windows/temp"));
  const std::optional<std::string> first = CreateTempFileName("C:\\windows\\temp\\", "abcd");
  const std::optional<std::string> second = CreateTempFileName("C:\\WINDOWS\\TEMP", "");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_TRUE(std::regex_match(*first, std::regex(R"(C:\\windows\\temp\\abc[0-9A-F]{4}\.tmp)"))) << *first;
  EXPECT_TRUE(std::regex_match(*second, std::regex(R"(C:\\WINDOWS\\TEMP\\[0-9A-F]{4}\.tmp)"))) << *second;
  EXPECT_EQ(FileSize(*first), 0u);
  EXPECT_EQ(FileSize(*second), 0u);
  EXPECT_FALSE(CreateTempFileName("C:\\no such folder", "tmp"));
}

// The replaced file keeps its 0640 mode, and a missing file is created. A read-only target is
// refused and left unchanged. Two entries in the folder show that no temporary file is left
// behind.
TEST_F(FileSystemTest, AtomicReplacementKeepsPermissionsAndLeavesNothingBehind) {
  MakeFile(OnC("config/settings.ini"), "old");
  fs::permissions(OnC("config/settings.ini"), fs::perms(0640));
  ASSERT_TRUE(ReplaceFileAtomically("C:\\CONFIG\\Settings.INI", "new content"));
  EXPECT_EQ(ReadHost(OnC("config/settings.ini")), "new content");
  EXPECT_EQ(fs::status(OnC("config/settings.ini")).permissions() & fs::perms::all, fs::perms(0640));
  ASSERT_TRUE(ReplaceFileAtomically("C:\\config\\new.ini", "fresh"));
  EXPECT_EQ(ReadHost(OnC("config/new.ini")), "fresh");
  ASSERT_TRUE(SetFileAttributes("C:\\config\\new.ini", kReadOnly));
  EXPECT_FALSE(ReplaceFileAtomically("C:\\config\\new.ini", "refused"));
  EXPECT_EQ(ReadHost(OnC("config/new.ini")), "fresh");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(OnC("config"))) ++entries;
  EXPECT_EQ(entries, 2u);
}

// The figure is compared with fs::space of the mapped folder, within 1% of its capacity.
TEST_F(FileSystemTest, FreeBytesOfTheMappedFolder) {
  const std::optional<uint64_t> free = FreeBytesAvailable("C:\\");
  ASSERT_TRUE(free);
  // Other processes write to the same disk meanwhile; the figure need only be the host's.
  const fs::space_info space = fs::space(driveC_);
  EXPECT_LE(*free, space.capacity);
  EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(space.available), space.capacity * 0.01);
  EXPECT_FALSE(FreeBytesAvailable("C:\\no such folder"));
}

}  // namespace
}  // namespace tessaly::host
