// tessaly-setup: the installer engine. A setup program is this file with the main installation
// package appended; the engine verifies and unpacks it and runs the installation.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CommandLine.h"
#include "engine/EnginePhases.h"
#include "engine/RunEngine.h"
#include "engine/SetupRun.h"
#include "platform/Codepage.h"
#include "platform/Environment.h"
#include "platform/Machine.h"
#include "platform/Path.h"

namespace {

constexpr int kExitFailure = 255;

void PrintUsage() {
  std::printf(
      "Usage: tessaly-setup [/s] [/repair APPID] [/resume:FOLDER] [/log:FILE] [/password:TEXT]\n"
      "                     [/settings:FILE] [NAME=VALUE ...]\n"
      "\n"
      "The installer engine: a setup program is this file with the main installation package\n"
      "appended, and optional .xop packages beside it. Switches start with \"/\" or \"-\":\n"
      "  /s               silent: the installation runs without its dialogs\n"
      "  /repair APPID    repairs the installed application APPID with its stored settings\n"
      "  /resume:FOLDER   continues an installation that was suspended for a restart\n"
      "  /log:FILE        writes the installation log to FILE as the run goes: each phase, each\n"
      "                   item with what became of it and why, every error with its reason (the\n"
      "                   project variable \"SetupLog\" names one too)\n"
      "  /password:TEXT   the installation password, for a silent run of a locked installation\n"
      "  /settings:FILE   answers the questions from silent settings (the \".sss\" file an\n"
      "                   installation keeps beside its uninstall log): variables, the install\n"
      "                   type and the features\n"
      "  NAME=VALUE       sets the variable NAME before the dialogs, over the project's value;\n"
      "                   InstallType=ID chooses the install type, Features=ID,ID,... exactly\n"
      "                   these features (e.g. InstallPath=\"C:\\Apps\\Demo\" Features=Main)\n"
      "An unknown switch is reported (in a silent run on stderr and in the log, without a box)\n"
      "and ignored. Paths starting with \"/\" are host paths.\n"
      "\n"
      "The machine folder is $WINEPREFIX, else $XDG_DATA_HOME/tessaly/machine.\n"
      "Exit status: 0 when the installation completed, 255 when it failed.\n");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessaly;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    PrintUsage();
    return 0;
  }
  if (const host::Status opened = host::OpenDefaultMachine(); !opened) {
    std::fprintf(stderr, "tessaly-setup: %s\n", opened.message().c_str());
    return kExitFailure;
  }
  // Argument 0 of the engine is the running program's path, whatever the shell passed. The
  // loader's variable has then served; the programs the engine starts must not take it over.
  std::vector<std::string> arguments{host::RunningProgramPath(argv[0])};
  host::SetEnvironmentVariable(host::kSetupProgramVariable, std::nullopt);
  for (int i = 1; i < argc; ++i) arguments.push_back(host::Utf8ToAnsi(argv[i]));

  const CommandLine commandLine(std::move(arguments));
  int exitCode = 0;
  {
    // Everything the run shares exists before it starts and goes when it has ended.
    SetupRun run;
    EnginePhases phases(run, commandLine);
    exitCode = RunEngine(phases.Phases(), commandLine);
  }
  if (const host::Status closed = host::CloseMachine(); !closed) {
    std::fprintf(stderr, "tessaly-setup: %s\n", closed.message().c_str());
    return kExitFailure;
  }
  return exitCode & 0xFF;  // -1 is the exit status 255
}
