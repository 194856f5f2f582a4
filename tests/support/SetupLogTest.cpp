// The installation log: one line per entry, written as the run goes, and nothing without a log.
#include "support/SetupLog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

class SetupLogTest : public test::MachineFixture {};

TEST_F(SetupLogTest, WritesEachEntryAsOneLineAtOnce) {
  const std::string host = OnC("setup.log");
  const std::string path = "C:\\setup.log";
  LogPhase("before the log");  // no log: nothing happens
  ASSERT_TRUE(OpenSetupLog(path));
  EXPECT_TRUE(SetupLogOpen());
  EXPECT_EQ(SetupLogPath(), path);
  LogPhase("installation");
  LogItem("file \"C:\\a.txt\"", "installed");
  // Written before the log is closed: a run that dies leaves what it did.
  EXPECT_NE(ReadFile(host).find("item: file \"C:\\a.txt\": installed\r\n"), std::string::npos);
  LogError("Cannot install \"a\".\r\nThe folder is read-only.");
  LogNote("done");
  CloseSetupLog();
  EXPECT_FALSE(SetupLogOpen());
  LogError("after the log");

  std::istringstream lines(ReadFile(host));
  std::string line;
  std::vector<std::string> entries;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    // "HH:MM:SS.mmm kind: text"
    ASSERT_GT(line.size(), 13u);
    EXPECT_EQ(line[2], ':');
    EXPECT_EQ(line[8], '.');
    entries.push_back(line.substr(13, line.size() - 14));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"phase: installation", "item: file \"C:\\a.txt\": installed",
                                               "error: Cannot install \"a\".  The folder is read-only.",
                                               "note: done"}));
}

// The reason of a failure goes to its error line alone, and only while the failure is reported.
TEST_F(SetupLogTest, AnErrorLineCarriesTheReasonOfItsFailure) {
  ASSERT_TRUE(OpenSetupLog("C:\\setup.log"));
  host::ClearLastError();
  EXPECT_EQ(host::LastErrorText(), "");
  EXPECT_FALSE(host::File::Open("C:\\no such folder\\a.txt", host::File::Access::kWrite,
                                host::File::Disposition::kCreateAlways)
                   .has_value());
  const std::string reason = host::LastErrorText();  // the host's words, whichever host
  EXPECT_FALSE(reason.empty());
  {
    const ErrorReason failure(reason);
    LogError("Cannot install \"a\".");
    LogNote("no reason here");
  }
  LogError("Cannot install \"b\".");
  {
    const ErrorReason none("");
    LogError("Cannot install \"c\".");
  }
  CloseSetupLog();
  const std::string text = ReadFile(OnC("setup.log"));
  EXPECT_NE(text.find("error: Cannot install \"a\": " + reason + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("note: no reason here\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("error: Cannot install \"b\".\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("error: Cannot install \"c\".\r\n"), std::string::npos) << text;
}

TEST_F(SetupLogTest, ALogThatCannotBeWrittenIsRefused) {
  EXPECT_FALSE(OpenSetupLog("C:\\no such folder\\setup.log"));
  EXPECT_FALSE(SetupLogOpen());
  EXPECT_FALSE(OpenSetupLog(""));
}

}  // namespace
}  // namespace tessaly
