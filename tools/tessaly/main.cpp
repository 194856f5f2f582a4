// tessaly: the toolbox for installer authors and administrators.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tessaly/Commands.h"

namespace {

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
               "Run 'tessaly COMMAND --help' for a command's options.\n"
               "The machine folder is $WINEPREFIX, else $XDG_DATA_HOME/tessaly/machine.\n");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessaly::tools;
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return kExitOk;
  }
  for (const Command& command : AllCommands()) {
    if (command.name == name) {
      const std::vector<std::string> args(argv + 2, argv + argc);
      return command.run(args);
    }
  }
  std::fprintf(stderr, "tessaly: unknown command '%s'\n\n", name.c_str());
  PrintUsage(stderr);
  return kExitUsage;
}
