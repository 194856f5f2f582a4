// The toolbox's subcommands. Each one lives in its own file and takes the arguments after its name.
//
// A command writes its result to stdout and its errors to stderr, and answers with the process exit
// status: 0 for success, 1 for a failure of the work itself, 2 for a usage error.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaly::builder {
struct CheckOptions;
}

namespace tessaly::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

using Arguments = std::span<const std::string>;

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for the toolbox's --help
  int (*run)(Arguments args);
};

// Every subcommand, in the order --help lists them.
std::span<const Command> AllCommands();

// The subcommands, one file each.
int RunHash(Arguments args);  // HashCommand.cpp
int RunPdb(Arguments args);   // PdbCommand.cpp
int RunMachine(Arguments args);  // MachineCommand.cpp
int RunReg(Arguments args);      // RegCommand.cpp
int RunXml(Arguments args);      // XmlCommand.cpp
int RunEval(Arguments args);     // EvalCommand.cpp
int RunPack(Arguments args);     // PackCommand.cpp
int RunPackage(Arguments args);  // PackageCommand.cpp
int RunList(Arguments args);       // UninstallCommand.cpp
int RunUninstall(Arguments args);  // UninstallCommand.cpp
int RunCheck(Arguments args);      // CheckCommand.cpp
int RunSchema(Arguments args);     // SchemaCommand.cpp

// The strict reading of a project (CheckCommand.cpp): prints every finding on stderr and answers
// whether the project may be built (no errors, and no warnings under `werror`).
bool ReportProjectCheck(std::string_view command, const std::string& project,
                        const builder::CheckOptions& options, bool werror);
// Adds the function of a "--function NAME[:COUNT]" option; the usage problem when it is malformed.
std::optional<std::string> ParseFunctionOption(const std::string& text, builder::CheckOptions& options);

// True when the arguments ask for help ("--help", "-h", "/?").
bool WantsHelp(Arguments args);

}  // namespace tessaly::tools
