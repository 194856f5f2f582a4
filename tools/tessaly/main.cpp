// tessaly: the toolbox for installer authors and administrators.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tessaly/Commands.h"

namespace {

// Lists each command from AllCommands, with its name padded to ten columns. `%.*s` is used because
// the names and summaries are string_views and need not end in NUL.
void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: tessaly COMMAND [ARGUMENTS...]\n"
               "\n"
               "Commands:\n");
  for (const tessaly::tools::Command& command : tessaly::tools::AllCommands()) {
    std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                 static_cast<int>(command.summary.size()), command.summary.data());
  }
  std::fprintf(out,
               "\n"
               "Run 'tessaly COMMAND --help' for a command's options, 'tessaly --version' for the\n"
               "version.\n"
               "The machine folder is $WINEPREFIX, else $XDG_DATA_HOME/tessaly/machine.\n");
}

// A result that did not reach standard output (a full disk, /dev/full) is a failure of a command
// that thought it succeeded; a command that failed has said why already.
int WithOutputChecked(std::string_view command, int status) {
  // `fflush` pushes out buffered output so that a write error shows up now; `ferror` also catches
  // errors from earlier writes.
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  // A command that already failed keeps its own status and message, even when the output failed
  // too.
  if (!failed || status != tessaly::tools::kExitOk) return status;
  // errno is saved before `fprintf` can change it.
  const int error = errno;
  // With an empty command name, as for `--version` and `--help`, the prefix is just "tessaly".
  std::fprintf(stderr, "tessaly%s%.*s: cannot write to standard output: %s\n", command.empty() ? "" : " ",
               static_cast<int>(command.size()), command.data(), std::strerror(error));
  return tessaly::tools::kExitFailure;
}

}  // namespace

// `argv[1]` names the command and the remaining arguments are passed to it. No command, or an
// unknown one, prints the usage to standard error and exits with status 2.
int main(int argc, char** argv) {
  using namespace tessaly::tools;
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  // The version and the help are handled before the command table, so no command can take these
  // names.
  if (name == "--version" || name == "-V") {
    std::printf("tessaly %s\n", TESSALY_VERSION);
    return WithOutputChecked("", kExitOk);
  }
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return WithOutputChecked("", kExitOk);
  }
  for (const Command& command : AllCommands()) {
    if (command.name == name) {
      // The arguments after the command name, which may be none.
      const std::vector<std::string> args(argv + 2, argv + argc);
      return WithOutputChecked(command.name, command.run(args));
    }
  }
  std::fprintf(stderr, "tessaly: unknown command '%s'\n\n", name.c_str());
  PrintUsage(stderr);
  return kExitUsage;
}
