// tessaly-resume: the restart program a package carries as "Resume.exe". An installation that was
// suspended for a restart registers it under RunOnce; at the next log-on it tells the user that the
// installation goes on and starts the engine again on the saved folder.
//
// It is called as
//   Resume.exe "ENGINE" /resume:"FOLDER" "MESSAGE" "TITLE" /statedigest:DIGEST
// shows the message on stderr (it never waits for an answer: nobody may be there to give one),
// starts ENGINE /resume:"FOLDER" /statedigest:DIGEST through the host layer, so that Windows paths
// map into the machine as the engine's own would, and waits for it, so that the restart that ran
// it sees the machine as the engine left it.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Codepage.h"
#include "platform/Machine.h"
#include "platform/Process.h"
#include "platform/WindowsConstants.h"

namespace {

// Exit status: the engine's own status once it ran; these when it could not.
constexpr int kExitUsage = 2;
constexpr int kExitNoEngine = 3;

constexpr std::string_view kResumeSwitch = "resume:";
// The digest of the saved state, which the engine checks before it follows the state.
constexpr std::string_view kDigestSwitch = "statedigest:";

void PrintUsage() {
  std::printf(
      "Usage: tessaly-resume ENGINE /resume:FOLDER [MESSAGE [TITLE]] [/statedigest:DIGEST]\n"
      "\n"
      "Continues an installation that was suspended for a restart: shows MESSAGE (under TITLE)\n"
      "on stderr and starts the installer engine ENGINE with /resume:FOLDER, the engine's saved\n"
      "working folder, and /statedigest:DIGEST, the digest of the state saved there (the engine\n"
      "refuses a state that differs). ENGINE and FOLDER are Windows paths of the machine\n"
      "($WINEPREFIX, else $XDG_DATA_HOME/tessaly/machine), or host paths. An installation writes\n"
      "this command under RunOnce, and `tessaly machine restart` runs it; packages carry this\n"
      "program as Resume.exe.\n"
      "\n"
      "Exit status: the engine's (0 when the installation completed, 255 when it failed);\n"
      "2 for wrong arguments, 3 when the machine cannot be opened or the engine cannot start.\n");
}

struct Arguments {
  std::string engine;
  std::optional<std::string> folder;
  std::string digestSwitch;  // "/statedigest:DIGEST" as given; empty: none
  std::vector<std::string> texts;  // the message, then the title
};

bool IsSwitch(std::string_view argument, std::string_view name) {
  if (argument.size() < 1 + name.size()) return false;
  if (argument[0] != '/' && argument[0] != '-') return false;
  return tessaly::host::AnsiSameText(argument.substr(1, name.size()), name);
}

std::string WithoutQuotes(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

Arguments ParseArguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    // Paths go to the host layer as ANSI text; the texts are only shown, in the host's UTF-8.
    const std::string argument = tessaly::host::Utf8ToAnsi(argv[i]);
    if (IsSwitch(argument, kResumeSwitch)) {
      arguments.folder = WithoutQuotes(argument.substr(1 + kResumeSwitch.size()));
    } else if (IsSwitch(argument, kDigestSwitch)) {
      arguments.digestSwitch = argument;
    } else if (arguments.engine.empty()) {
      arguments.engine = argument;
    } else {
      arguments.texts.emplace_back(argv[i]);
    }
  }
  return arguments;
}

int UsageError(const char* what) {
  std::fprintf(stderr, "tessaly-resume: %s\nTry 'tessaly-resume --help'.\n", what);
  return kExitUsage;
}

void ShowMessage(const Arguments& arguments) {
  const std::string message = arguments.texts.empty() ? "" : arguments.texts[0];
  const std::string title = arguments.texts.size() > 1 ? arguments.texts[1] : "";
  if (message.empty() && title.empty()) return;
  if (title.empty()) {
    std::fprintf(stderr, "%s\n", message.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessaly;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    PrintUsage();
    return 0;
  }
  const Arguments arguments = ParseArguments(argc, argv);
  if (arguments.engine.empty()) return UsageError("the engine's path is missing");
  if (!arguments.folder || arguments.folder->empty()) {
    return UsageError("the saved folder is missing (/resume:FOLDER)");
  }
  if (arguments.texts.size() > 2) return UsageError("too many arguments");

  if (const host::Status opened = host::OpenDefaultMachine(); !opened) {
    std::fprintf(stderr, "tessaly-resume: %s\n", opened.message().c_str());
    return kExitNoEngine;
  }
  ShowMessage(arguments);
  std::string commandLine = "\"" + arguments.engine + "\" /resume:\"" + *arguments.folder + "\"";
  if (!arguments.digestSwitch.empty()) commandLine += " " + arguments.digestSwitch;
  std::optional<host::Process> engine = host::Process::Start(commandLine, "");
  // The engine changes the machine meanwhile: nothing of it is held open here while it runs.
  const host::Status closed = host::CloseMachine();
  if (!engine) {
    std::fprintf(stderr, "tessaly-resume: cannot start the installer engine %s\n",
                 host::AnsiToUtf8(arguments.engine).c_str());
    return kExitNoEngine;
  }
  if (!closed) std::fprintf(stderr, "tessaly-resume: %s\n", closed.message().c_str());
  engine->Wait(host::INFINITE);
  return static_cast<int>(engine->ExitCode() & 0xFF);
}
