/*
 * Tests the string helpers for backslash-separated paths: adding and removing the trailing
 * backslash, splitting a path into folder, name and extension, recognising drive roots, deciding
 * whether a relative name stays inside its folder, and deciding whether Windows can create a name.
 * The double-byte test switches the process-wide ANSI code page with host::SetAnsiCodePage, so
 * these helpers read that global setting. That test ends under code page 1252.
 */
#include "support/FileNames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Codepage.h"

namespace tessaly {
namespace {

TEST(FileNames, BackslashHelpers) {
  // An empty path gets no backslash added.
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("C:\\A"), "C:\\A\\");
  EXPECT_EQ(AddBackslash("C:\\A\\"), "C:\\A\\");
  // Only one trailing backslash is removed, even when two are present.
  EXPECT_EQ(RemoveBackslash("C:\\A\\\\"), "C:\\A\\");
  EXPECT_EQ(RemoveBackslash("C:"), "C:");
}

// In code page 932 "\x95\\" is one character whose second byte is 0x5C: a folder named by it has
// no backslash at its end yet, and dropping that byte would name another folder.
TEST(FileNames, BackslashHelpersKeepDoubleByteCharactersWhole) {
  ASSERT_TRUE(host::SetAnsiCodePage(932));
  EXPECT_EQ(AddBackslash("C:\\\x95\\"), "C:\\\x95\\\\");
  EXPECT_EQ(RemoveBackslash("C:\\\x95\\"), "C:\\\x95\\");
  EXPECT_EQ(RemoveBackslash("C:\\\x95\\\\"), "C:\\\x95\\");
  ASSERT_TRUE(host::SetAnsiCodePage(1252));
  // Under 1252 the same bytes are two characters, the last being a real backslash. So AddBackslash
  // adds nothing and RemoveBackslash drops it.
  EXPECT_EQ(AddBackslash("C:\\\x95\\"), "C:\\\x95\\");
  EXPECT_EQ(RemoveBackslash("C:\\\x95\\"), "C:\\\x95");
}

TEST(FileNames, Parts) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
    const char* sss;
  };
  // The extension comes from the last dot in the name part only. The dot in "App.d" is ignored,
  // "tar.gz" yields ".gz", and ChangeFileExt appends the new extension when there is none.
  const Case cases[] = {
      {"C:\\App\\setup.exe", "C:\\App\\", "setup.exe", ".exe", "C:\\App\\setup.sss"},
      {"C:\\App.d\\setup", "C:\\App.d\\", "setup", "", "C:\\App.d\\setup.sss"},
      {"C:setup.tar.gz", "C:", "setup.tar.gz", ".gz", "C:setup.tar.sss"},
      {"setup", "", "setup", "", "setup.sss"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.extension) << c.path;
    EXPECT_EQ(ChangeFileExt(c.path, ".sss"), c.sss) << c.path;
  }
}

TEST(FileNames, DriveRoots) {
  for (const char* root : {"C:", "z:\\"}) EXPECT_TRUE(IsDriveRoot(root)) << root;
  // A digit before the colon, a doubled backslash after the drive, and a bare "\\\\" prefix are
  // not drive roots.
  for (const char* other : {"", "C", "C:\\A", "1:", "\\\\", "C:\\\\"}) {
    EXPECT_FALSE(IsDriveRoot(other)) << other;
  }
}

TEST(FileNames, NamesThatStayInsideTheirFolder) {
  for (const char* inside : {"db.pdb", "plugins\\p1\\ui.dll", "a..b\\c", "...x", "sub/file",
                             ".\\here"}) {
    EXPECT_TRUE(StaysInsideFolder(inside)) << inside;
  }
  // Refused forms are absolute, drive-relative and UNC paths, and any component made only of dots,
  // even with a trailing space. "...x" as a whole name is allowed above, but a component of only
  // dots is not.
  for (const char* outside : {"", "..", "..\\x", "a\\..\\..\\x", "a/../../x", "\\x", "/x",
                              "C:x", "C:\\x", "\\\\server\\share\\x", "a\\.. \\x",
                              "a\\...\\x", "a\\..."}) {
    EXPECT_FALSE(StaysInsideFolder(outside)) << outside;
  }
}

TEST(FileNames, NamesWindowsCanCreate) {
  // A device name is refused only when it is exactly the base name, so CONSOLE, COM10, LPT0 and
  // nul1 pass.
  for (const char* name : {"a=b.txt", "readme.txt", "CONSOLE.txt", "COM10", "LPT0", "nul1", ".hidden",
                           "a b", "100%"}) {
    EXPECT_TRUE(IsWindowsFileName(name)) << name;
  }
  // Device names are refused in any letter case, with any extension, and with spaces before the
  // dot. The embedded NUL needs the explicit length 4.
  for (const std::string& name : std::vector<std::string>{"", "a|b", "a<b", "a>b", "a\"b", "a?", "a*", "a:b", "a/b", "a\\b",
                                 "tab\there", "line\nbreak", std::string("nul\0", 4), "NUL", "nul.txt",
                                 "Con", "aux.dat", "PRN", "com1", "LPT9.log", "NUL .txt"}) {
    EXPECT_FALSE(IsWindowsFileName(name)) << name;
  }
}

}  // namespace
}  // namespace tessaly
