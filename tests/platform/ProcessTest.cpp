/*
 * Checks how Windows command lines become host processes. SplitWindowsCommandLine splits a line
 * into arguments. Process::Start maps the program and the working folder through the machine's
 * drives, runs host programs directly, hands Windows programs and batch files to a wine found on
 * PATH, and fails when nothing can run. Wait, IsActive and ExitCode report the child's state.
 * ShellExecute returns a code and an optional process, and when wine is present it opens anything
 * but a host program through wine start.
 */
#include "platform/Process.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/WindowsConstants.h"
#include "tests/testing/MachineFixture.h"
#include "tests/testing/ScopedEnv.h"

namespace tessaly::host {
namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> arguments;
};

TEST(SplitWindowsCommandLine, FollowsTheCRuntimeRules) {
  // After the program name, 2n backslashes before a quote give n backslashes and the quote toggles
  // quoting, while 2n+1 give n backslashes and a literal quote; other backslashes stay. For
  // example c, three backslashes, a quote and d give c\"d. Inside quotes a doubled quote gives one
  // literal quote.
  const SplitCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog a b", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\app.exe\"  x\t y", {"C:\\Program Files\\app.exe", "x", "y"}},
      {"C:\\dir\\\"odd\" x", {"C:\\dir\\odd", "x"}},  // the program name keeps its backslashes
      {"p \"two words\" a\"b c\"d", {"p", "two words", "ab cd"}},
      {"p a\\\\b c\\\\\\\"d e\\\\\\\\\"f g\"", {"p", "a\\\\b", "c\\\"d", "e\\\\f g"}},
      {"p \"say \"\"hi\"\"\" \"\"", {"p", "say \"hi\"", ""}},
      {"p trailing\\", {"p", "trailing\\"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitWindowsCommandLine(c.line), c.arguments) << c.line;
  }
}

class ProcessTest : public test::MachineFixture {
 protected:
  // Writes a shell script and makes it executable, so that Start treats it as a host program.
  void MakeScript(const std::string& hostPath, const std::string& body) const {
    MakeFile(hostPath, "#!/bin/sh\n" + body + "\n");
    chmod(hostPath.c_str(), 0755);
  }
  std::string ReadHost(const std::string& hostPath) const {
    std::ifstream in(hostPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(ProcessTest, HostProgramGetsItsArgumentsFolderAndExitCode) {
  const std::string out = OnC("out.txt");
  // The script writes its working folder and then each argument on its own line to out, and exits
  // with 7.
  MakeScript(OnC("tools/show args.sh"), "pwd > '" + out + "'; printf '%s\\n' \"$@\" >> '" + out +
                                            "'; exit 7");
  MakeFolder(OnC("Work Folder"));
  // The program's path differs in case and holds a space, so it is quoted. back, three backslashes
  // and a quote split to back\", and the last argument carries a non-ASCII ANSI byte that must
  // arrive in UTF-8.
  std::optional<Process> process =
      Process::Start("\"C:\\Tools\\Show Args.sh\" one \"two words\" back\\\\\\\" caf\xE9",
                     "c:\\work folder");
  ASSERT_TRUE(process);
  EXPECT_EQ(process->Wait(INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(process->ExitCode(), 7u);
  EXPECT_FALSE(process->IsActive());
  const std::string folder = std::filesystem::canonical(OnC("Work Folder")).string();
  EXPECT_EQ(ReadHost(out), folder + "\none\ntwo words\nback\\\"\ncaf\xC3\xA9\n")
      << "arguments reach the host in UTF-8";
}

TEST_F(ProcessTest, ExeIsAddedToANameWithoutExtension) {
  MakeScript(OnC("tools/setup.exe"), "exit 3");
  // No file is named setup; the script named setup.exe runs because .exe is appended to a name
  // without an extension.
  std::optional<Process> process = Process::Start("C:\\tools\\setup /quiet", "");
  ASSERT_TRUE(process);
  process->Wait(INFINITE);
  EXPECT_EQ(process->ExitCode(), 3u);
}

TEST_F(ProcessTest, RegistryIsOnDiskAndTheMachineNamedBeforeTheProgramRuns) {
  ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\Process Test"));
  ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Process Test", "Marker",
                                 RegType::kSz, std::string("flushed\0", 8)));
  // The child greps user.reg under WINEPREFIX, so it exits 0 only if Start set WINEPREFIX to the
  // machine and the value was on disk before the child ran.
  MakeScript(OnC("check.sh"), "grep -q '\"Marker\"=\"flushed\"' \"$WINEPREFIX/user.reg\"");
  std::optional<Process> process = Process::Start("C:\\check.sh", "");
  ASSERT_TRUE(process);
  process->Wait(INFINITE);
  EXPECT_EQ(process->ExitCode(), 0u);
}

TEST_F(ProcessTest, WaitTimesOutWhileTheProgramRuns) {
  MakeScript(OnC("slow.sh"), "sleep 0.3");
  std::optional<Process> process = Process::Start("C:\\slow.sh", "");
  ASSERT_TRUE(process);
  // The script sleeps 0.3 s, so a 10 ms wait times out, and ExitCode reports STILL_ACTIVE until an
  // infinite wait sees the end.
  EXPECT_EQ(process->Wait(10), WAIT_TIMEOUT);
  EXPECT_TRUE(process->IsActive());
  EXPECT_EQ(process->ExitCode(), STILL_ACTIVE);
  EXPECT_EQ(process->Wait(INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(process->ExitCode(), 0u);
}

TEST_F(ProcessTest, ProgramEndedByASignalReportsItAsAShellDoes) {
  MakeScript(OnC("killed.sh"), "kill -9 $$");
  std::optional<Process> process = Process::Start("C:\\killed.sh", "");
  ASSERT_TRUE(process);
  process->Wait(INFINITE);
  // kill -9 ends the shell with signal 9, which is reported as 128 + 9 = 137.
  EXPECT_EQ(process->ExitCode(), 137u);
}

TEST_F(ProcessTest, WhatCannotRunDoesNotStart) {
  MakeFile(OnC("readme.txt"), "text");
  MakeScript(OnC("ok.sh"), "exit 0");
  EXPECT_FALSE(Process::Start("C:\\missing.exe", ""));
  EXPECT_FALSE(Process::Start("C:\\readme.txt", "")) << "not executable";
  // An existing program still fails to start when its working folder is missing.
  EXPECT_FALSE(Process::Start("C:\\ok.sh", "C:\\no such folder"));
  EXPECT_FALSE(Process::Start("", ""));
}

// A host program unpacked from a package has no execute permission; it runs as a Windows program
// would, and a document stays a document.
TEST_F(ProcessTest, HostProgramWithoutExecutePermissionStillRuns) {
  std::filesystem::copy_file("/bin/true", OnC("Resume.exe"));
  // The copy has no execute bits: its mode is 0640.
  chmod(OnC("Resume.exe").c_str(), 0640);
  MakeFile(OnC("notes.exe"), "text");
  std::optional<Process> process = Process::Start("C:\\Resume.exe", "");
  ASSERT_TRUE(process);
  process->Wait(INFINITE);
  EXPECT_EQ(process->ExitCode(), 0u);
  struct stat info {};
  ASSERT_EQ(stat(OnC("Resume.exe").c_str(), &info), 0);
  // Running it adds execute for owner and group, so 0640 becomes 0750.
  EXPECT_EQ(info.st_mode & 0777, 0750u);
  // Text named .exe still does not start.
  EXPECT_FALSE(Process::Start("C:\\notes.exe", ""));
}

// Windows programs go to wine, found on PATH, in the open machine.
TEST_F(ProcessTest, WindowsProgramsRunThroughWineOnlyWhenItIsThere) {
  MakeFile(OnC("setup.exe"), std::string("MZ\x90\0", 4));
  chmod(OnC("setup.exe").c_str(), 0755);
  MakeFile(OnC("install.bat"), "@echo off\r\n");
  const std::string bin = temp_.path() + "/bin";
  const std::string out = temp_.path() + "/wine.txt";
  // The fake wine writes WINEPREFIX and then its arguments to out, each followed by |, and exits
  // 5.
  MakeScript(bin + "/wine", "printf '%s|' \"$WINEPREFIX\" \"$@\" > '" + out + "'; exit 5");
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";

  // With PATH pointing at an empty folder there is no wine, so the Windows program does not start.
  const test::ScopedEnv path("PATH", temp_.path() + "/empty");
  EXPECT_FALSE(Process::Start("C:\\setup.exe /S", ""));
  EXPECT_EQ(ShellExecute("", "C:\\setup.exe", "", "").code, 11u);

  // Set puts the fake wine's folder ahead of the saved PATH.
  path.Set(bin + ":" + savedPath);
  std::optional<Process> program = Process::Start("C:\\setup.exe /S", "");
  ASSERT_TRUE(program);
  program->Wait(INFINITE);
  EXPECT_EQ(program->ExitCode(), 5u);
  // wine gets the machine as WINEPREFIX, the program as a host path, and /S unchanged.
  EXPECT_EQ(ReadHost(out), machine_ + "|" + OnC("setup.exe") + "|/S|");
  std::optional<Process> script = Process::Start("C:\\install.bat", "");
  ASSERT_TRUE(script);
  script->Wait(INFINITE);
  // A batch file runs as cmd /c followed by its host path.
  EXPECT_EQ(ReadHost(out), machine_ + "|cmd|/c|" + OnC("install.bat") + "|");
}

struct ShellCase {
  const char* verb;
  const char* file;
  uint32_t code;
};

// Without wine only a host program opens. Documents, folders and other verbs give SE_ERR_NOASSOC,
// a missing file gives SE_ERR_FNF, and a file in a missing folder gives SE_ERR_PNF; none of them
// yields a process.
TEST_F(ProcessTest, ShellExecuteWithoutWineOpensHostProgramsOnly) {
  MakeFile(OnC("docs/manual.pdf"), "%PDF");
  MakeScript(OnC("docs/run.sh"), "exit 9");
  const test::ScopedEnv path("PATH", temp_.path() + "/empty");
  const ShellCase cases[] = {
      {"", "C:\\docs\\manual.pdf", SE_ERR_NOASSOC},
      {"open", "C:\\docs", SE_ERR_NOASSOC},
      {"", "C:\\docs\\missing.pdf", SE_ERR_FNF},
      {"", "C:\\nowhere\\missing.pdf", SE_ERR_PNF},
      {"print", "C:\\docs\\run.sh", SE_ERR_NOASSOC},
  };
  for (const ShellCase& c : cases) {
    const ShellExecuteResult result = ShellExecute(c.verb, c.file, "", "");
    EXPECT_EQ(result.code, c.code) << c.verb << " " << c.file;
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.process);
  }
  // The verb matches in any case: Open runs the host script, which exits 9.
  ShellExecuteResult run = ShellExecute("Open", "C:\\docs\\run.sh", "a b", "C:\\docs");
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.process);
  run.process->Wait(INFINITE);
  EXPECT_EQ(run.process->ExitCode(), 9u);
}

// With wine on PATH everything but a host program opens through "wine start" in the open machine
// and the working folder, with the parameters split as a Windows program would split them.
TEST_F(ProcessTest, ShellExecuteOpensWindowsFilesThroughWineStart) {
  MakeFile(OnC("docs/manual.pdf"), "%PDF");
  MakeFile(OnC("docs/setup.exe"), std::string("MZ\x90\0", 4));
  MakeFile(OnC("docs/install.bat"), "@echo off\r\n");
  MakeScript(OnC("docs/run.sh"), "exit 9");
  const std::string bin = temp_.path() + "/bin";
  const std::string out = temp_.path() + "/wine.txt";
  // This fake wine also records its working folder, so the folder ShellExecute ran it in can be
  // checked.
  MakeScript(bin + "/wine", "printf '%s|' \"$WINEPREFIX\" \"$(pwd)\" \"$@\" > '" + out + "'; exit 3");
  const test::ScopedEnv path("PATH", bin);
  const struct {
    const char* file;
    const char* parameters;
    std::string seen;
  } cases[] = {
      {"C:\\docs\\manual.pdf", "", OnC("docs/manual.pdf") + "|"},
      {"C:\\docs\\setup.exe", "/S \"two words\"", OnC("docs/setup.exe") + "|/S|two words|"},
      {"C:\\docs\\install.bat", "x", OnC("docs/install.bat") + "|x|"},
      {"C:\\docs", "", OnC("docs") + "|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ShellExecuteResult result = ShellExecute("open", c.file, c.parameters, "C:\\docs");
    ASSERT_TRUE(result.ok());
    ASSERT_TRUE(result.process);
    result.process->Wait(INFINITE);
    EXPECT_EQ(result.process->ExitCode(), 3u);
    // Each call runs wine start /unix with the host path, in the machine and in C:\docs, followed
    // by the parameters split as a Windows program would: /S "two words" gives /S and two words.
    EXPECT_EQ(ReadHost(out), machine_ + "|" + OnC("docs") + "|start|/unix|" + c.seen);
  }
  ShellExecuteResult run = ShellExecute("", "C:\\docs\\run.sh", "", "");
  ASSERT_TRUE(run.process);
  run.process->Wait(INFINITE);
  EXPECT_EQ(run.process->ExitCode(), 9u);  // a host program starts as itself
  // A missing file still reports SE_ERR_FNF when wine is there.
  EXPECT_EQ(ShellExecute("", "C:\\docs\\missing.pdf", "", "").code, SE_ERR_FNF);
}

}  // namespace
}  // namespace tessaly::host
