#include "platform/Path.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "tests/testing/MachineFixture.h"

namespace fs = std::filesystem;

namespace tessaly::host {
namespace {

class PathTest : public test::MachineFixture {};

TEST_F(PathTest, MapsWindowsPathsThroughTheDriveLinks) {
  MakeFolder(OnC("windows/system32"));
  MakeFile(OnC("Program Files/App/Setup.ini"));
  struct Case {
    const char* windows;
    std::string host;  // relative to drive C: unless absolute
  };
  const Case cases[] = {
      {"C:\\windows\\system32", "windows/system32"},
      {"c:/WINDOWS/System32/", "windows/system32"},                         // any case, "/" too
      {"C:\\PROGRAM FILES\\app\\SETUP.INI", "Program Files/App/Setup.ini"},  // resolved per name
      {"C:\\Program Files\\APP\\New Folder\\New.TXT", "Program Files/App/New Folder/New.TXT"},
      {"C:\\windows\\..\\..\\Windows\\.\\system32\\\\", "windows/system32"},  // ".." stops at the root
      {"C:\\", ""},
      {"\\\\?\\C:\\Windows", "windows"},
      {"\\??\\C:\\Windows", "windows"},
      {"Z:\\", "/"},
      {"z:\\tmp\\..\\etc", "/etc"},
  };
  for (const Case& c : cases) {
    const std::string expected = c.host.rfind('/', 0) == 0 ? c.host : (c.host.empty() ? driveC_ : OnC(c.host));
    EXPECT_EQ(HostPath(c.windows).value_or("<none>"), expected) << c.windows;
  }
  EXPECT_FALSE(HostPath("Q:\\unlinked"));
  EXPECT_FALSE(HostPath("\\\\server\\share\\file"));
}

TEST_F(PathTest, ExactNameWinsOverOtherCases) {
  MakeFile(OnC("data/Report.txt"), "mixed");
  MakeFile(OnC("data/REPORT.TXT"), "upper");
  EXPECT_EQ(*HostPath("C:\\data\\Report.txt"), OnC("data/Report.txt"));
  EXPECT_EQ(*HostPath("C:\\data\\REPORT.TXT"), OnC("data/REPORT.TXT"));
  const std::string other = *HostPath("C:\\data\\report.TXT");
  EXPECT_TRUE(other == OnC("data/Report.txt") || other == OnC("data/REPORT.TXT")) << other;
}

TEST_F(PathTest, AnsiNamesMatchUtf8HostNamesWithoutRegardToCase) {
  ASSERT_TRUE(SetAnsiCodePage(1252));
  MakeFolder(OnC("Caf\xC3\xA9"));                                                  // "Café" on the host
  EXPECT_EQ(*HostPath("C:\\CAF\xC9"), OnC("Caf\xC3\xA9"));                          // "CAFÉ" in 1252
  EXPECT_EQ(*HostPath("C:\\caf\xE9\\Cr\xE8me.txt"), OnC("Caf\xC3\xA9/Cr\xC3\xA8me.txt"));  // new name as given
}

// In code page 932 the second byte of "\x83\x5C" (katakana so) is a backslash; it must not split.
TEST_F(PathTest, DoubleByteNamesKeepTheirSecondByte) {
  ASSERT_TRUE(SetAnsiCodePage(932));
  MakeFolder(OnC("\xE3\x82\xBD"));
  EXPECT_EQ(HostPath("C:\\\x83\x5C\\x.txt").value_or(""), OnC("\xE3\x82\xBD/x.txt"));
  EXPECT_EQ(FullPathName("C:\\\x83\x5C\\.\\x.txt"), "C:\\\x83\x5C\\x.txt");
  EXPECT_EQ(WindowsPathFromHost(OnC("\xE3\x82\xBD")), "C:\\\x83\x5C");
  ASSERT_TRUE(SetAnsiCodePage(1252));
}

TEST_F(PathTest, NamesCreatedBehindTheIndexAreFound) {
  MakeFile(OnC("fill/first.txt"));
  EXPECT_EQ(*HostPath("C:\\fill\\FIRST.TXT"), OnC("fill/first.txt"));  // the folder is indexed now
  usleep(20000);  // past the clock tick of the last change, for kernels with coarse timestamps
  MakeFile(OnC("fill/Second.txt"));  // made behind the layer's back
  EXPECT_EQ(*HostPath("C:\\fill\\SECOND.txt"), OnC("fill/Second.txt"));
  fs::remove(OnC("fill/Second.txt"));
  EXPECT_EQ(*HostPath("C:\\fill\\SECOND.txt"), OnC("fill/SECOND.txt"));
}

// Each change the layer makes is in the folder's index at once, within the same clock tick: the
// next name asked in another case finds what the change left, never what was there before.
TEST_F(PathTest, OtherSpellingsFollowTheLayersOwnChanges) {
  MakeFile(OnC("idx/Old.txt"));
  MakeFile(OnC("idx/Moved.txt"));
  ASSERT_EQ(Host("C:\\idx\\OLD.TXT"), OnC("idx/Old.txt"));  // the folder is indexed now
  const auto none = [] { return true; };
  struct Case {
    const char* what;
    std::function<bool()> change;
    const char* asked;
    const char* expected;  // below drive C:
  };
  const Case cases[] = {
      {"file created", [] { return File::Open("C:\\idx\\New.txt", File::Access::kWrite, File::Disposition::kCreateNew).has_value(); },
       "C:\\IDX\\NEW.TXT", "idx/New.txt"},
      {"folder created", [] { return CreateDirectory("C:\\idx\\Sub"); }, "C:\\idx\\SUB\\", "idx/Sub"},
      {"renamed away", [] { return MoveFile("C:\\idx\\Moved.txt", "C:\\idx\\Target.txt"); }, "C:\\idx\\MOVED.TXT", "idx/MOVED.TXT"},
      {"renamed to", none, "C:\\idx\\target.TXT", "idx/Target.txt"},
      {"case changed", [] { return MoveFile("C:\\idx\\new.txt", "C:\\idx\\NEW.txt"); }, "C:\\idx\\New.Txt", "idx/NEW.txt"},
      {"deleted", [] { return DeleteFile("C:\\idx\\old.TXT"); }, "C:\\idx\\OLD.TXT", "idx/OLD.TXT"},
      {"folder removed", [] { return RemoveDirectory("C:\\idx\\sub"); }, "C:\\idx\\SUB", "idx/SUB"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.change()) << c.what;
    EXPECT_EQ(Host(c.asked), OnC(c.expected)) << c.what;
  }
}

// Changes made behind the layer's back in the clock tick its index was read in: the host's answer
// now counts. A gone entry is never named, and an entry swapped for a link is handled as a link,
// so a deletion never reaches what it points to.
TEST_F(PathTest, ChangesBehindTheLayersBackLeaveNoStaleAnswer) {
  const std::string outside = temp_.path() + "/outside";
  MakeFile(outside + "/victim.txt", "keep");
  MakeFile(OnC("back/Gone.txt"));
  MakeFile(OnC("back/File.txt"));
  MakeFile(OnC("back/Dir/inner.txt"));
  ASSERT_EQ(Host("C:\\back\\GONE.TXT"), OnC("back/Gone.txt"));  // the folder is indexed now
  ASSERT_FALSE(IsSymbolicLink("C:\\back\\FILE.TXT"));
  ASSERT_FALSE(IsSymbolicLink("C:\\back\\DIR"));

  fs::remove(OnC("back/Gone.txt"));
  fs::remove(OnC("back/File.txt"));
  fs::create_symlink(outside + "/victim.txt", OnC("back/File.txt"));
  fs::remove_all(OnC("back/Dir"));
  fs::create_symlink(outside, OnC("back/Dir"));

  struct Case {
    const char* asked;
    const char* expected;  // below drive C:
    bool link;
  };
  const Case cases[] = {
      {"C:\\back\\GONE.TXT", "back/GONE.TXT", false},  // the name as given, not the gone entry
      {"C:\\back\\file.txt", "back/File.txt", true},
      {"C:\\back\\DIR", "back/Dir", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Host(c.asked), OnC(c.expected)) << c.asked;
    EXPECT_EQ(IsSymbolicLink(c.asked), c.link) << c.asked;
  }
  EXPECT_TRUE(DeleteFile("C:\\back\\FILE.TXT"));
  EXPECT_TRUE(RemoveDirectory("C:\\back\\dir"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(OnC("back/File.txt"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(OnC("back/Dir"))));
  EXPECT_EQ(ReadFile(outside + "/victim.txt"), "keep");

  // A drive link pointed elsewhere counts from the next path on.
  fs::create_symlink(outside, machine_ + "/dosdevices/d:");
  EXPECT_EQ(Host("D:\\VICTIM.TXT"), outside + "/victim.txt");
  fs::remove(machine_ + "/dosdevices/d:");
  fs::create_symlink("../drive_c/back", machine_ + "/dosdevices/d:");
  EXPECT_EQ(Host("D:\\VICTIM.TXT"), OnC("back/VICTIM.TXT"));
}

// Paths that need no normalising are mapped on a shorter way; written with "/" they take the
// general one. Both must agree.
TEST_F(PathTest, PlainPathsMapAsTheGeneralRulesDo) {
  MakeFile(OnC("Program Files/Vendor/App.exe"));
  MakeFile(OnC("data/Report.txt"));
  const char* const paths[] = {
      "C:\\", "C:\\Program Files\\Vendor\\App.exe", "c:\\PROGRAM FILES\\vendor\\", "C:\\data\\REPORT.TXT",
      "C:\\data\\New\\deeper\\x.bin", "C:\\data\\...\\x", "Z:\\etc", "C:\\name.", "C:\\a \\b",
  };
  for (const char* path : paths) {
    std::string general = path;
    std::replace(general.begin(), general.end(), '\\', '/');
    EXPECT_EQ(FullPathName(path), FullPathName(general)) << path;
    EXPECT_EQ(Host(path), Host(general)) << path;
  }
}

TEST_F(PathTest, ExtraDriveLinkAndTheDeepestDriveForHostPaths) {
  const std::string data = temp_.path() + "/data";
  MakeFile(data + "/Sub/File.bin");
  fs::create_symlink(data, machine_ + "/dosdevices/d:");
  EXPECT_EQ(*HostPath("D:\\SUB\\file.BIN"), data + "/Sub/File.bin");
  EXPECT_EQ(WindowsPathFromHost(data + "/Sub/File.bin"), "D:\\Sub\\File.bin");
  EXPECT_EQ(WindowsPathFromHost(OnC("windows/")), "C:\\windows");
  EXPECT_EQ(WindowsPathFromHost(driveC_), "C:\\");
  EXPECT_EQ(WindowsPathFromHost("/home/u/../u/setup"), "Z:\\home\\u\\setup");
  EXPECT_EQ(WindowsPathFromHost("/"), "Z:\\");
}

TEST_F(PathTest, HostPathsOutsideEveryDriveStillMeanZ) {
  fs::remove(machine_ + "/dosdevices/z:");
  EXPECT_EQ(WindowsPathFromHost("/usr/lib"), "Z:\\usr\\lib");
  EXPECT_FALSE(HostPath("Z:\\usr\\lib"));
}

// The setup program's loader runs the engine from memory and names its own file in a variable;
// without it the engine would look for its package in the memory file.
TEST_F(PathTest, RunningProgramPathPrefersTheLoadersVariable) {
  const std::string data = temp_.path() + "/data";
  MakeFile(data + "/Setup.exe");
  fs::create_symlink(data, machine_ + "/dosdevices/d:");
  const std::string ownPath = RunningProgramPath("ignored");
  EXPECT_EQ(ownPath, WindowsPathFromHost(fs::read_symlink("/proc/self/exe").string()));

  ASSERT_EQ(setenv(kSetupProgramVariable, (data + "/Setup.exe").c_str(), 1), 0);
  EXPECT_EQ(RunningProgramPath("ignored"), "D:\\Setup.exe");
  ASSERT_EQ(setenv(kSetupProgramVariable, "relative/Setup.exe", 1), 0);  // not a loader's path
  EXPECT_EQ(RunningProgramPath("ignored"), ownPath);
  ASSERT_EQ(unsetenv(kSetupProgramVariable), 0);
}

TEST_F(PathTest, CurrentDirectoryStartsAtTheHostsAndCanBeChanged) {
  const std::string saved = fs::current_path();
  MakeFolder(OnC("work"));
  fs::current_path(OnC("work"));
  EXPECT_EQ(CurrentDirectory(), "C:\\work");
  EXPECT_EQ(*HostPath("relative.txt"), OnC("work/relative.txt"));
  fs::current_path(saved);

  EXPECT_TRUE(SetCurrentDirectory("c:\\WORK\\"));
  EXPECT_EQ(CurrentDirectory(), "c:\\WORK");
  EXPECT_FALSE(SetCurrentDirectory("C:\\missing"));
  EXPECT_EQ(CurrentDirectory(), "c:\\WORK");
  EXPECT_TRUE(SetCurrentDirectory("C:\\"));
  EXPECT_EQ(CurrentDirectory(), "C:\\");
}

TEST_F(PathTest, FullPathNameNormalisesAsWindowsDoes) {
  MakeFolder(OnC("windows/temp"));
  ASSERT_TRUE(SetCurrentDirectory("C:\\windows"));
  const std::pair<const char*, const char*> cases[] = {
      {"a\\b", "C:\\windows\\a\\b"},
      {"..\\x", "C:\\x"},
      {"\\x\\y", "C:\\x\\y"},
      {"C:x", "C:\\windows\\x"},
      {"D:x", "D:\\x"},
      {"C:\\a\\\\b/c", "C:\\a\\b\\c"},
      {"C:\\a.\\b.", "C:\\a\\b"},
      {"C:\\a\\b. . ", "C:\\a\\b"},
      {"C:\\a\\...\\b", "C:\\a\\...\\b"},
      {"C:\\a\\b\\", "C:\\a\\b\\"},
      {"C:\\a\\..\\..\\..", "C:\\"},
      {"\\\\srv\\share\\a\\..\\..\\b", "\\\\srv\\share\\b"},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(FullPathName(input), expected) << input;
}

TEST_F(PathTest, ShortPathNamesAreEightDotThreeAndLeadBack) {
  MakeFile(OnC("Program Files/Common Files/Shared Library.dll"));
  MakeFolder(OnC("windows/system32"));
  const std::string shortPath = ShortPathName("C:\\Program Files\\Common Files\\shared library.dll");
  const std::regex form(R"(C:\\PROG~[A-Z0-5]{3}\\COMM~[A-Z0-5]{3}\\SHAR~[A-Z0-5]{3}\.DLL)");
  EXPECT_TRUE(std::regex_match(shortPath, form)) << shortPath;
  EXPECT_EQ(*HostPath(shortPath), OnC("Program Files/Common Files/Shared Library.dll"));
  EXPECT_EQ(ShortPathName("C:\\Program Files\\Common Files\\shared library.dll"), shortPath);  // stable

  EXPECT_EQ(ShortPathName("c:\\WINDOWS\\system32\\"), "c:\\WINDOWS\\system32\\");  // 8.3 names stay
  EXPECT_EQ(ShortPathName("C:\\windows\\missing.txt"), "");
}

}  // namespace
}  // namespace tessaly::host
