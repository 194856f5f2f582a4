/*
 * Checks the text handling of wininit.ini: adding entries to its rename section and reading the
 * renames back. Section names match regardless of case and surrounding blanks, lines come out
 * trimmed with CRLF endings, and new entries go after the section's last line, before an empty
 * line that follows it, or into a new [Rename] section at the end.
 */
#include "support/WinInit.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(WinInit, EntriesJoinTheRenameSection) {
  // Added in the given order, after any entries already there.
  const std::vector<std::string> entries = {"NUL=C:\\APP\\A.DLL", "C:\\APP\\A.DLL=C:\\APP\\XO1.TMP"};
  struct Case {
    const char* what;
    const char* oldText;
    const char* newText;
  };
  const Case cases[] = {
      {"no file", "", "[Rename]\r\nNUL=C:\\APP\\A.DLL\r\nC:\\APP\\A.DLL=C:\\APP\\XO1.TMP\r\n"},
      {"before the empty line after the section, lines trimmed",
       "  [settings] \nx=1\n[rename]\r\nNUL=C:\\OLD.DLL  \r\n\r\n[other]\r\ny=2",
       "[settings]\r\nx=1\r\n[rename]\r\nNUL=C:\\OLD.DLL\r\nNUL=C:\\APP\\A.DLL\r\n"
       "C:\\APP\\A.DLL=C:\\APP\\XO1.TMP\r\n\r\n[other]\r\ny=2\r\n"},
      {"after the last line when no empty line follows", "[Rename]\r\nNUL=C:\\OLD.DLL\r\n",
       "[Rename]\r\nNUL=C:\\OLD.DLL\r\nNUL=C:\\APP\\A.DLL\r\nC:\\APP\\A.DLL=C:\\APP\\XO1.TMP\r\n"},
      {"appended section", "[other]\r\ny=2\r\n\r\n",
       "[other]\r\ny=2\r\n\r\n[Rename]\r\nNUL=C:\\APP\\A.DLL\r\nC:\\APP\\A.DLL=C:\\APP\\XO1.TMP\r\n"},
      {"empty lines before the section do not count", "\r\n[Rename]\r\n\r\n",
       "\r\n[Rename]\r\nNUL=C:\\APP\\A.DLL\r\nC:\\APP\\A.DLL=C:\\APP\\XO1.TMP\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddWinInitRenames(c.oldText, entries), c.newText) << c.what;
}

// What Windows reads back at the restart: the lines of every "[Rename]" section, in order.
TEST(WinInit, RenamesAreReadFromTheRenameSections) {
  // Only lines inside a section named rename count: lines before any section, in [Settings] and in
  // [Other] are skipped, as are the ; line, the line without "=" and the empty line. A lone \r
  // ends a line too, and names and values are trimmed.
  const std::vector<WinInitRename> renames = ReadWinInitRenames(
      "NUL=C:\\BEFORE.DLL\r\n[Settings]\nNUL=C:\\SETTING.DLL\n"
      "  [rename]  \r\n nul = C:\\A.DLL \r\n; C:\\X=C:\\Y\r\nno equals sign\r\n\r\n"
      "C:\\B.DLL=C:\\B.TMP\r\n[Other]\r\nC:\\C.DLL=C:\\C.TMP\r\n[RENAME]\rC:\\D.DLL=C:\\D.TMP");
  ASSERT_EQ(renames.size(), 3u);
  // The target keeps the case it was written in; "nul" still counts as a deletion.
  EXPECT_EQ(renames[0].target, "nul");
  EXPECT_EQ(renames[0].source, "C:\\A.DLL");
  EXPECT_TRUE(renames[0].IsDeletion());
  EXPECT_EQ(renames[1].target, "C:\\B.DLL");
  EXPECT_EQ(renames[1].source, "C:\\B.TMP");
  EXPECT_FALSE(renames[1].IsDeletion());
  EXPECT_EQ(renames[2].target, "C:\\D.DLL");
  EXPECT_EQ(renames[2].source, "C:\\D.TMP");
}

}  // namespace
}  // namespace tessaly
