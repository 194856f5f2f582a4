/*
 * Table-driven checks of three autoexec helpers: RewriteAutoexec rewrites one variable's SET lines
 * in a batch text, AutoexecValue reads a variable's value from that text, and IsAutoexecAssignment
 * decides whether a name and value can be written as a single SET line. Each rewrite case pairs an
 * input text, a name and a value with the exact expected output. Line ends and untouched lines are
 * therefore compared byte for byte.
 */
#include "install/Autoexec.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// One rewrite example: what is the message printed on failure, before is the input text, and after
// is the exact text expected once name is set to value.
struct RewriteCase {
  const char* what;
  std::string_view before;
  std::string_view name;
  std::string_view value;
  std::string_view after;
};

// A written line uses the name as passed, an upper-case SET and CR LF. For example, setting "tmp"
// to "C" turns "SET TMP=B" into "SET tmp=C\r\n".
const RewriteCase kRewrites[] = {
    {"a matching line is replaced in place, other lines stay byte for byte",
     "@ECHO OFF\r\n  set path=C:\\OLD\r\nSET PATHEXT=.COM\r\nREM set path=x\r\n", "PATH", "C:\\NEW",
     "@ECHO OFF\r\nSET PATH=C:\\NEW\r\nSET PATHEXT=.COM\r\nREM set path=x\r\n"},
    {"the name in the line may differ in case",
     "set Path=C:\\OLD\r\n", "PATH", "C:\\NEW", "SET PATH=C:\\NEW\r\n"},
    {"every matching line is replaced",
     "SET TMP=A\r\nSET TMP=B\r\n", "tmp", "C", "SET tmp=C\r\nSET tmp=C\r\n"},
    {"an empty value removes only the variable's SET lines",
     "SET TEMP=C:\\T\r\nSET TMP=C:\\T\r\nECHO TMP=1\r\nset tmp=x", "TMP", "",
     "SET TEMP=C:\\T\r\nECHO TMP=1\r\n"},
    {"a variable that is not set yet is added at the end",
     "@ECHO OFF\r\n", "APPDIR", "C:\\App", "@ECHO OFF\r\nSET APPDIR=C:\\App\r\n"},
    {"a last line without its line end gets one before the new line",
     "@ECHO OFF", "APPDIR", "C:\\App", "@ECHO OFF\r\nSET APPDIR=C:\\App\r\n"},
    {"lines ending in LF or CR alone keep their ends",
     "REM a\nSET X=1\rREM b\n", "X", "2", "REM a\nSET X=2\rREM b\n"},
    {"the new line goes before a Ctrl-Z, which command.com reads as the end",
     "@ECHO OFF\r\n\x1A" "SET X=old junk", "X", "1", "@ECHO OFF\r\nSET X=1\r\n\x1A" "SET X=old junk"},
    {"a blank before \"=\" belongs to the name, as command.com reads it",
     "SET X =1\r\n", "X", "2", "SET X =1\r\nSET X=2\r\n"},
    {"an empty file gets the line", "", "X", "1", "SET X=1\r\n"},
    {"removing a variable that is not set changes nothing", "REM\r\n", "X", "", "REM\r\n"},
    {"quotes, \"=\", \";\" and \"%\" stay in the value",
     "", "X", "\"a=b\";%PATH%", "SET X=\"a=b\";%PATH%\r\n"},
    {"SET without a blank after it is no SET line", "SETX=1\r\n", "X", "2", "SETX=1\r\nSET X=2\r\n"},
};

TEST(AutoexecTest, RewritesTheVariablesSetLines) {
  for (const RewriteCase& c : kRewrites) {
    EXPECT_EQ(RewriteAutoexec(c.before, c.name, c.value), c.after) << c.what;
  }
}

TEST(AutoexecTest, ReadsTheValueOfTheLastSetLine) {
  // Reading stops at the Ctrl-Z, so "SET PATH=E" after it is ignored, and the later of the two
  // PATH lines gives the value "B;C".
  const std::string_view text = "SET PATH=A\r\nset path=B;C\r\nSET PATHEXT=D\r\n\x1ASET PATH=E\r\n";
  EXPECT_EQ(AutoexecValue(text, "Path"), "B;C");
  EXPECT_EQ(AutoexecValue(text, "PATHEXT"), "D");
  EXPECT_EQ(AutoexecValue(text, "TEMP"), std::nullopt);
  // Only the first "=" separates name from value; blanks and later "=" signs stay in the value.
  EXPECT_EQ(AutoexecValue("SET X=a = b\r\n", "X"), "a = b");
}

TEST(AutoexecTest, RefusesWhatWouldNotStayOneAssignment) {
  EXPECT_TRUE(IsAutoexecAssignment("PATH", "C:\\A;C:\\B"));
  EXPECT_TRUE(IsAutoexecAssignment("X", ""));
  // Each refused value holds a line end, an end-of-file byte, a redirection, a pipe or a NUL byte,
  // any of which would change the written line into something other than one assignment.
  const std::string_view refused[] = {"a\r\nFORMAT C:", "a\nb", "a\rb", "a\x1A",
                                      "a>C:\\AUTOEXEC.BAT", "a|DEL x", "a<b",
                                      std::string_view("a\0b", 3)};
  for (const std::string_view value : refused) {
    EXPECT_FALSE(IsAutoexecAssignment("X", value)) << value;
  }
  EXPECT_FALSE(IsAutoexecAssignment("", "1"));
  EXPECT_FALSE(IsAutoexecAssignment("A=B", "1"));
  EXPECT_FALSE(IsAutoexecAssignment(" A", "1"));  // command.com would set "A"
  EXPECT_FALSE(IsAutoexecAssignment("A\r\nB", "1"));
}

}  // namespace
}  // namespace tessaly
