// The terminal installer plug-in loaded by the plug-in host, where nobody can answer it: without a
// terminal, and on a terminal in a silent run, it must show nothing and leave every decision to
// the engine, so that an unattended run never waits.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/Variables.h"
#include "tessaly/plugin.h"
#include "tests/plugins/PluginFixture.h"

namespace tessaly::test {
namespace {

// Puts a descriptor in the place of stdin and stdout for the life of the object.
class StandardStreams {
 public:
  StandardStreams(int input, int output)
      : savedIn_(::dup(STDIN_FILENO)), savedOut_(::dup(STDOUT_FILENO)) {
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
  }
  ~StandardStreams() {
    ::dup2(savedIn_, STDIN_FILENO);
    ::dup2(savedOut_, STDOUT_FILENO);
    ::close(savedIn_);
    ::close(savedOut_);
  }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  int savedIn_, savedOut_;
};

struct UnattendedCase {
  const char* name;
  bool terminal;          // stdin and stdout are a terminal (a pseudo-terminal here)
  const char* silentMode;
};

class TerminalUiPluginTest : public PluginFixture,
                             public ::testing::WithParamInterface<UnattendedCase> {};

TEST_P(TerminalUiPluginTest, ShowsNothingAndLeavesEveryDecisionToTheEngine) {
  const UnattendedCase& c = GetParam();
  TxoPackage& package = Project(
      "<xo2project><features><feature id='Main' required='1'/><feature id='Extra'/></features>"
      "<packages><package filename='setup'><plugins><plugin id='TerminalUI'/></plugins>"
      "</package></packages></xo2project>");
  const std::string folder = packageHost_ + "/plugins/0";
  MakeFolder(folder);
  // A name of its own per case, so that each case loads a fresh copy of the library.
  std::filesystem::copy_file(TESSALY_TERMINAL_UI_PLUGIN,
                             folder + "/terminal-ui-" + std::string(c.name) + ".dll");
  SetVar(MainDatabase.get(), "SilentMode", c.silentMode);
  SetVar(MainDatabase.get(), "Reboot", "1");
  TxoMainDatabase& database = *MainDatabase;
  database.Features.FindFeature("Main")->SetSelected(true);
  database.Features.FindFeature("Extra")->SetSelected(true);

  int input = -1, output = -1;
  if (c.terminal) {
    ASSERT_EQ(::openpty(&output, &input, nullptr, nullptr, nullptr), 0);  // master, slave
  } else {
    input = ::open("/dev/null", O_RDONLY);
    output = ::open((temp_.path() + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  {
    StandardStreams streams(input, c.terminal ? input : output);
    ASSERT_TRUE(Host().LoadPlugins(package));
    ASSERT_THAT(IDs(), ::testing::ElementsAre("TerminalUI"));
    const char* file = "C:\\app\\program.exe";
    EXPECT_EQ(Host().Broadcast(0, EV_SHOWDIALOGS, false, 0, 0), 0);
    EXPECT_EQ(Host().Broadcast(0, EV_BEFOREINSTALL, false, 0, 0), 0);
    EXPECT_EQ(Host().Broadcast(0, EV_FILEINSTALLPROGRESS, true, 50, 10), 0);
    EXPECT_EQ(Host().Broadcast(0, EV_VERSIONCONFLICT, false, reinterpret_cast<intptr_t>(file), 0), 0);
    EXPECT_EQ(Host().BroadcastByName(TESSALY_MSG_SHOWSTATUSTEXT,
                                     reinterpret_cast<intptr_t>("Rolling back"), 750, false),
              0)
        << "a status text nobody shows is left for another plug-in";
    EXPECT_EQ(Host().Broadcast(0, EV_QUERYREBOOT, false, 0, 0), 0);
    EXPECT_EQ(Host().Broadcast(0, EV_FINISH, true, 1, 0), 0);
    Host().UnloadAll();
  }
  EXPECT_EQ(GetVar(MainDatabase.get(), "Reboot", ""), "1");
  EXPECT_EQ(database.Features.FindFeature("Extra")->State(), kFeatureSelected);
  if (c.terminal) {
    ::fcntl(output, F_SETFL, O_NONBLOCK);
    char byte = 0;
    EXPECT_LE(::read(output, &byte, 1), 0) << "the plug-in wrote to the terminal";
    ::close(input);
  } else {
    EXPECT_EQ(std::filesystem::file_size(temp_.path() + "/stdout"), 0u);
    ::close(input);
  }
  ::close(output);
  EXPECT_THAT(boxes, ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Unattended, TerminalUiPluginTest,
                         ::testing::Values(UnattendedCase{"no_terminal", false, "0"},
                                           UnattendedCase{"silent", true, "1"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tessaly::test
