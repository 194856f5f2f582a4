/*
 * Saves TrkShellLink values to a .lnk file inside the test machine and checks the result three
 * ways: by running the lnkinfo tool and picking fields out of its tab-separated output, by reading
 * fixed little-endian words from the saved header, and by having wine open the link and run its
 * target. A failed save must leave an existing link byte for byte as it was. A test whose external
 * program is not on the PATH skips rather than fails. The helpers shell-quote arguments and run
 * commands through popen with the error output merged in.
 */
#include "support/ShellLink.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

// Wraps the argument in single quotes for /bin/sh; each embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s' and reaches the program as one word.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct Outcome {
  int status = -1;
  std::string output;  // stdout and stderr
};

Outcome RunCommand(const std::string& command) {
  // 2>&1 puts error text into the captured output, and </dev/null makes a program that reads input
  // see its end at once instead of waiting; pclose as the deleter closes the pipe on the early
  // return below.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen((command + " 2>&1 </dev/null").c_str(), "r"),
                                                &pclose);
  Outcome outcome;
  if (!pipe) return outcome;
  std::array<char, 4096> buffer{};
  size_t read = 0;
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
    outcome.output.append(buffer.data(), read);
  }
  // release hands the pipe to this explicit pclose so its wait status is kept and the deleter does
  // not close it a second time; a process ended by a signal reports -1, like a popen that failed.
  const int status = pclose(pipe.release());
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

bool OnPath(const std::string& program) {
  // The shell's command -v succeeds only when the name resolves to something it could run.
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The value lnkinfo prints after "label ... : ", up to the end of its line (values with line
// breaks are compared with the expected text's length).
std::string LnkinfoValue(const std::string& output, const std::string& label, size_t length = 0) {
  // The label is matched with a tab on each side, so one label cannot match inside a longer one;
  // the value starts two characters past the first ": " after it.
  const size_t at = output.find("\t" + label + "\t");
  if (at == std::string::npos) return "<missing " + label + ">";
  const size_t start = output.find(": ", at) + 2;
  // A fixed length lets a value with line breaks, such as the description, be compared whole;
  // otherwise the value ends at the next newline.
  if (length != 0) return output.substr(start, length);
  return output.substr(start, output.find('\n', start) - start);
}

uint32_t HeaderWord(const std::string& bytes, size_t offset, size_t width) {
  uint32_t value = 0;
  // Little-endian: bytes 0x41 0x06 with width 2 give 0x0641. Each byte goes through uint8_t first,
  // so a char above 0x7F is not sign-extended into the higher bits.
  for (size_t i = 0; i < width; ++i) value |= uint32_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
  return value;
}

class ShellLinkTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    // Seven bytes of content, which the lnkinfo test reads back as "7 bytes"; the Start Menu
    // folder gives kLink a folder to be saved in.
    MakeFile(OnC("Apps/Demo Suite/demo.exe"), "MZ demo");
    MakeFolder(OnC("users/Public/Start Menu"));
  }

  static TrkShellLink SampleLink() {
    TrkShellLink link;
    link.Target = "C:\\Apps\\Demo Suite\\demo.exe";
    link.Arguments = "--name=\"x y\";z";
    link.WorkingDirectory = "C:\\Apps\\\"Demo Suite\"";
    link.Description = "Demo \"Suite\"; a=b\r\nsecond line";
    link.IconLocation = "C:\\Apps\\Demo Suite\\demo.exe";
    link.IconIndex = -3;
    link.Hotkey = 0x0641;  // Shift+A
    link.ShowCmd = 2;
    return link;
  }

  const std::string kLink = "C:\\users\\Public\\Start Menu\\Demo.lnk";
};

// Machine values may hold quotes, line breaks, "=" and ";": each field comes back as written,
// quotes dropped from all but the arguments.
TEST_F(ShellLinkTest, LnkinfoReadsEveryFieldAsWritten) {
  if (!OnPath("lnkinfo")) GTEST_SKIP() << "lnkinfo is not installed";
  TrkShellLink link = SampleLink();
  ASSERT_TRUE(link.Save(kLink));
  const Outcome info = RunCommand("lnkinfo " + Quote(Host(kLink)));
  ASSERT_EQ(info.status, 0) << info.output;
  const std::string& out = info.output;
  // The expected description lacks the saved quotes and spans two lines, so it is compared by
  // length.
  const std::string description = "Demo Suite; a=b\r\nsecond line";
  EXPECT_EQ(LnkinfoValue(out, "Description", description.size()), description);
  EXPECT_EQ(LnkinfoValue(out, "Working directory"), "C:\\Apps\\Demo Suite");
  EXPECT_EQ(LnkinfoValue(out, "Command line arguments"), "--name=\"x y\";z");
  EXPECT_EQ(LnkinfoValue(out, "Icon location"), "C:\\Apps\\Demo Suite\\demo.exe");
  EXPECT_EQ(LnkinfoValue(out, "Icon index"), "-3");
  EXPECT_EQ(LnkinfoValue(out, "Local path"), "C:\\Apps\\Demo Suite\\demo.exe");
  EXPECT_EQ(LnkinfoValue(out, "Drive type"), "Fixed (3)");
  EXPECT_EQ(LnkinfoValue(out, "File size"), "7 bytes");
  EXPECT_EQ(LnkinfoValue(out, "Number of items"), "5");
  EXPECT_NE(out.find("Shell folder name\t: My Computer"), std::string::npos) << out;
  EXPECT_NE(out.find("Volume name\t\t: C:\\"), std::string::npos) << out;
  for (const char* name : {"Apps", "Demo Suite", "demo.exe"}) {
    EXPECT_NE(out.find(std::string("Long name\t\t: ") + name + "\n"), std::string::npos) << name;
  }
  EXPECT_NE(out.find("0x32 (File entry: File)"), std::string::npos) << out;
}

// This lnkinfo release prints the target's size where the show command and hotkey belong, so
// those are read from their fixed places in the header.
TEST_F(ShellLinkTest, HeaderHoldsShowCommandHotkeyAndIconIndex) {
  struct Case {
    uint8_t showCmd;
    uint32_t stored;
  };
  // Each case pairs the ShowCmd given to the link with the word the header must hold; 9, like 0,
  // is stored as 1.
  for (const Case c : {Case{0, 1}, Case{1, 7}, Case{2, 3}, Case{9, 1}}) {
    TrkShellLink link = SampleLink();
    link.ShowCmd = c.showCmd;
    ASSERT_TRUE(link.Save(kLink));
    const std::string bytes = ReadHostFile(kLink);
    // The first word must be 76; the icon index, show command and hotkey are then read at offsets
    // 56, 60 and 64.
    ASSERT_GT(bytes.size(), 76u);
    EXPECT_EQ(HeaderWord(bytes, 0, 4), 76u);
    // -3 cast to uint32_t is 0xFFFFFFFD, the two's-complement bits of the icon index.
    EXPECT_EQ(HeaderWord(bytes, 56, 4), static_cast<uint32_t>(-3));
    EXPECT_EQ(HeaderWord(bytes, 60, 4), c.stored) << int{c.showCmd};
    EXPECT_EQ(HeaderWord(bytes, 64, 2), 0x0641u);
  }
}

// A link that cannot be represented or placed is not written, and an existing one stays whole.
TEST_F(ShellLinkTest, FailureLeavesTheExistingLinkAlone) {
  TrkShellLink good = SampleLink();
  ASSERT_TRUE(good.Save(kLink));
  const std::string before = ReadHostFile(kLink);

  TrkShellLink tooLong = SampleLink();
  tooLong.Description.assign(70000, 'x');
  TrkShellLink network = SampleLink();
  network.Target = "\\\\server\\share\\demo.exe";
  // A description of 70000 characters and a network-share target are each refused, and after each
  // attempt the file must still hold the good link's bytes.
  for (TrkShellLink* link : {&tooLong, &network}) {
    EXPECT_FALSE(link->Save(kLink));
    EXPECT_EQ(ReadHostFile(kLink), before);
  }
  TrkShellLink homeless = SampleLink();
  // Save does not create a missing folder; it fails.
  EXPECT_FALSE(homeless.Save("C:\\users\\Public\\No Such Folder\\Demo.lnk"));
}

// Wine starts the target from the link. Its first start completes the machine, which takes a while;
// a sandbox where wine cannot start at all skips the test.
TEST_F(ShellLinkTest, WineStartsTheTargetFromTheLink) {
  if (!OnPath("wine") || !OnPath("wineserver")) GTEST_SKIP() << "wine is not installed";
  TrkShellLink link;
  link.Target = "C:\\windows\\system32\\cmd.exe";
  link.Arguments = "/c echo started>C:\\linked.txt";
  link.WorkingDirectory = "C:\\";
  ASSERT_TRUE(link.Save(kLink));
  const std::string hostLink = Host(kLink);
  // The machine is closed so its registry reaches the disk before wine uses the same prefix; it is
  // reopened on both paths below so that the fixture's TearDown has a machine to close.
  ASSERT_TRUE(host::CloseMachine().ok());

  // HOME and XDG_CACHE_HOME point into the temporary folder, WINEPREFIX makes the test machine
  // wine's prefix, WINEDEBUG=-all silences debug output, and mscoree and mshtml are disabled with
  // DISPLAY left empty.
  const std::string env = "HOME=" + Quote(temp_.path()) + " XDG_CACHE_HOME=" + Quote(temp_.path()) +
                          " WINEPREFIX=" + Quote(machine_) +
                          " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' DISPLAY= ";
  // timeout bounds every wine step, so a hung process cannot stall the test for more than its
  // limit.
  const Outcome boot = RunCommand(env + "timeout 300 wine cmd /c exit");
  // wineserver -w waits until every process of the prefix has ended, so its files are settled
  // before the next step.
  RunCommand(env + "timeout 60 wineserver -w");
  if (boot.status != 0) {
    ASSERT_TRUE(host::OpenMachine(machine_).ok());
    GTEST_SKIP() << "wine cannot start here: " << boot.output;
  }
  // start /unix takes a host path, so the link is given by its host path rather than its Windows
  // one.
  const Outcome started = RunCommand(env + "timeout 120 wine start /unix " + Quote(hostLink));
  RunCommand(env + "timeout 60 wineserver -w");
  ASSERT_TRUE(host::OpenMachine(machine_).ok());
  EXPECT_EQ(started.status, 0) << started.output;
  // Only the first seven characters are compared, so whatever cmd writes after "started" does not
  // matter.
  EXPECT_EQ(ReadFile(OnC("linked.txt")).substr(0, 7), "started");
}

}  // namespace
}  // namespace tessaly
