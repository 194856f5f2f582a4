#include "support/WinInit.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(WinInit, EntriesJoinTheRenameSection) {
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

}  // namespace
}  // namespace tessaly
