/*
 * Holds the table that ties each subcommand name to its one-line summary and its entry function.
 * It also holds the help check that subcommands share.
 */
#include "tools/tessaly/Commands.h"

#include <vector>

namespace tessaly::tools {

// Each command is defined in its own file of this folder.

std::span<const Command> AllCommands() {
  // A function-local static is built once on the first call and lives until the process ends, so
  // the returned span never dangles.
  static const std::vector<Command> kCommands{
      {"machine", "create or check a machine folder, or perform its pending restart", RunMachine},
      {"reg", "query, add and delete registry keys and values", RunReg},
      {"hash", "print the installer's HAVAL digest of a text or a password", RunHash},
      {"pdb", "encrypt or decrypt a project or package database", RunPdb},
      {"xml", "show how the engine reads and writes an XML document or database", RunXml},
      {"eval", "evaluate an expression as the engine evaluates a condition", RunEval},
      {"check", "report a project's mistakes with file, line and position", RunCheck},
      {"schema", "print the reference of the project format", RunSchema},
      {"pack", "build a project folder into a setup program and its packages", RunPack},
      {"package", "show what a package holds, list or extract its files", RunPackage},
      {"list", "list the applications installed on the machine", RunList},
      {"uninstall", "uninstall an application of the machine with its own uninstaller", RunUninstall},
  };
  return kCommands;
}

bool WantsHelp(Arguments args) {
  // Every argument is scanned, including any after "--", so "-h" given as an operand still asks
  // for help. RunEval and RunHash stop their own scans at "--".
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h" || arg == "/?") return true;
  }
  return false;
}

}  // namespace tessaly::tools
