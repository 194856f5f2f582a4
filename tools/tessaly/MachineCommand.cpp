// tessaly machine init: creates a fresh machine folder, or checks an existing one and reports what
// it found. tessaly machine restart: performs the restart that installations asked the machine for.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Codepage.h"
#include "platform/Machine.h"
#include "platform/RegistryUnicode.h"
#include "platform/SystemInfo.h"
#include "tools/tessaly/Commands.h"
#include "tools/tessaly/MachineRestart.h"

namespace tessaly::tools {

namespace {

// Help goes to stdout with exit 0, whereas a usage error prints only a one-line pointer to --help
// on stderr.
void PrintHelp() {
  std::printf(
      "Usage: tessaly machine init [FOLDER] [--limited-user | --administrator]\n"
      "       tessaly machine restart [FOLDER] [--dry-run]\n"
      "\n"
      "init creates a fresh machine (a Windows XP SP3 computer laid out like a Wine prefix) in\n"
      "FOLDER, or checks the machine already there: its drive links, its registry files and the\n"
      "Windows version it reports.\n"
      "\n"
      "  --limited-user    the machine's user has no administrator rights\n"
      "  --administrator   the machine's user is an administrator (the default)\n"
      "\n"
      "restart does what Windows does when it restarts and the user logs on again, since a\n"
      "restart that an installation asks for never restarts this computer: it replaces and\n"
      "deletes the files that wait for the restart (PendingFileRenameOperations, and the\n"
      "[Rename] section of wininit.ini, which then becomes wininit.bak), runs the RunOnce entries\n"
      "of HKLM and then of HKCU one after the other and removes them (an entry named \"!...\"\n"
      "only once its program ran), and clears the machine's restart request. Each operation is\n"
      "reported on stdout, each failure on stderr; a failed operation does not stop the others.\n"
      "\n"
      "  --dry-run         report what would be done, and change nothing\n"
      "\n"
      "FOLDER defaults to $WINEPREFIX, else $XDG_DATA_HOME/tessaly/machine. A machine that a\n"
      "running wineserver holds is refused.\n"
      "\n"
      "Exit status: 0 when the machine is sound (init) or every operation succeeded (restart),\n"
      "1 when there were problems (listed on stderr), 2 for a usage error.\n");
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tessaly machine: %s\nType \"tessaly machine --help\" for usage.\n", message.c_str());
  return kExitUsage;
}

// A path whose existence cannot be determined counts as missing, because exists answers false with
// the error set. An existing regular file answers false, as does a folder that cannot be listed.
bool IsEmptyOrMissing(const std::string& folder) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return true;
  return std::filesystem::is_directory(folder, error) && std::filesystem::is_empty(folder, error);
}

// Any platform id that is neither Win32s nor 95/98/Me, NT's included, falls to the default.
const char* PlatformName(uint32_t platform) {
  switch (platform) {
    case host::VersionInfo::kWin32s: return "Win32s";
    case host::VersionInfo::kWindows: return "Windows 95/98/Me";
    default: return "Windows NT";
  }
}

void Report(const host::VersionInfo& version) {
  // On the 95/98/Me platform only the low 16 bits of the build are printed. For example,
  // 0x040A08CE prints as 2254; other platforms print the build as it is.
  const uint32_t build = version.platformId == host::VersionInfo::kWindows ? (version.build & 0xFFFF) : version.build;
  std::printf("  Windows version: %u.%u.%u %s (%s)\n", version.major, version.minor, build,
              host::AnsiToUtf8(version.csdVersion).c_str(), PlatformName(version.platformId));
  std::printf("  ANSI code page:  %u\n", host::AnsiCodePage());
  std::printf("  User:            %s\n", host::IsUserAdmin() ? "administrator" : "limited user");
  // Only drives C and Z are reported; an empty target shows as "(not linked)".
  for (char drive : {'C', 'Z'}) {
    const std::string target = host::DriveTarget(drive);
    std::printf("  Drive %c:        %s\n", drive, target.empty() ? "(not linked)" : target.c_str());
  }
  std::printf("  Program Files:   %s\n", host::AnsiToUtf8(host::SpecialFolderPath(host::Csidl::kProgramFiles)).c_str());
  std::printf("  My Documents:    %s\n", host::AnsiToUtf8(host::SpecialFolderPath(host::Csidl::kPersonal)).c_str());
}

int Init(const std::string& folder, std::optional<bool> admin) {
  // This is decided before OpenMachine, because once a fresh machine has been laid out the folder
  // is no longer empty and the message could not tell creation from a check.
  const bool fresh = IsEmptyOrMissing(folder);
  if (host::Status opened = host::OpenMachine(folder); !opened) {
    std::fprintf(stderr, "tessaly machine: %s\n", opened.message().c_str());
    return kExitFailure;
  }
  std::printf("%s machine in %s\n", fresh ? "Created a fresh" : "Checked the", host::MachineFolder().c_str());
  // The checks below go on after a failure, so every problem is listed. The status only ever moves
  // from 0 to 1.
  int status = kExitOk;
  if (host::DriveTarget('C').empty()) {
    std::fprintf(stderr, "tessaly machine: drive C: is not linked (dosdevices/c: is missing)\n");
    status = kExitFailure;
  }
  if (host::Status checked = host::RegistryW::Check(); !checked) {
    std::fprintf(stderr, "tessaly machine: %s\n", checked.message().c_str());
    status = kExitFailure;
  }
  // Rights are changed only when an option was given. Without one, an existing machine keeps its
  // setting.
  if (admin) {
    if (!host::SetUserIsAdmin(*admin)) {
      std::fprintf(stderr, "tessaly machine: cannot change the user's rights in system.reg\n");
      status = kExitFailure;
    }
  }
  // The report is printed even after failed checks, so the user sees what the machine does report.
  Report(host::GetVersionEx());
  if (host::Status closed = host::CloseMachine(); !closed) {
    std::fprintf(stderr, "tessaly machine: %s\n", closed.message().c_str());
    status = kExitFailure;
  }
  return status;
}

// restart: the machine must exist; a restart never creates one.
int Restart(const std::string& folder, bool dryRun) {
  // This is checked before OpenMachine, which would otherwise lay out a fresh machine in an empty
  // or missing folder.
  if (IsEmptyOrMissing(folder)) {
    std::fprintf(stderr, "tessaly machine: there is no machine in %s\n", folder.c_str());
    return kExitFailure;
  }
  if (host::Status opened = host::OpenMachine(folder); !opened) {
    std::fprintf(stderr, "tessaly machine: %s\n", opened.message().c_str());
    return kExitFailure;
  }
  std::printf("%s the machine in %s\n", dryRun ? "Restart (dry run) of" : "Restarting",
              folder.c_str());
  // The header is flushed before any restart program starts, so it appears ahead of their output.
  std::fflush(stdout);
  // Every done or failed report adds one, so zero means that nothing was waiting for the restart.
  size_t operations = 0;
  MachineRestartReport report;
  // Flushed at once: the programs that the restart runs write to the same streams.
  report.done = [&operations](std::string_view text) {
    ++operations;
    std::printf("  %s\n", host::AnsiToUtf8(text).c_str());
    std::fflush(stdout);
  };
  report.failed = [&operations](std::string_view text) {
    ++operations;
    std::fprintf(stderr, "tessaly machine: %s\n", host::AnsiToUtf8(text).c_str());
  };
  MachineRestartOptions options;
  options.dryRun = dryRun;
  // RestartMachine answers false as soon as any operation fails, even though the others still run.
  int status = RestartMachine(options, report) ? kExitOk : kExitFailure;
  if (operations == 0) std::printf("  Nothing waited for the restart.\n");
  if (host::Status closed = host::CloseMachine(); !closed) {
    std::fprintf(stderr, "tessaly machine: %s\n", closed.message().c_str());
    status = kExitFailure;
  }
  return status;
}

}  // namespace

int RunMachine(Arguments args) {
  // Help is checked before the subcommand, so "tessaly machine init --help" and a bare "--help"
  // both print it.
  if (WantsHelp(args)) {
    PrintHelp();
    return kExitOk;
  }
  if (args.empty()) return UsageError("a subcommand is needed (init, restart)");
  const std::string& subcommand = args[0];
  if (subcommand != "init" && subcommand != "restart") {
    return UsageError("unknown subcommand \"" + subcommand + "\"");
  }
  const bool init = subcommand == "init";
  std::optional<std::string> folder;
  std::optional<bool> admin;
  bool dryRun = false;
  // Each option is accepted only for its own subcommand. For example, "init --dry-run" falls to
  // the dash check and is an unknown option.
  for (size_t i = 1; i < args.size(); ++i) {
    if (init && args[i] == "--limited-user") {
      admin = false;
    } else if (init && args[i] == "--administrator") {
      admin = true;
    } else if (!init && args[i] == "--dry-run") {
      dryRun = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      return UsageError("unknown option \"" + args[i] + "\" for " + subcommand);
    } else if (folder) {
      // One folder at most; a second non-option word is a usage error rather than a replacement.
      return UsageError("only one folder may be given");
    } else {
      folder = args[i];
    }
  }
  // Without a FOLDER the default machine folder is used, and it is made absolute in the same way
  // as a given one.
  std::string path = folder ? *folder : host::DefaultMachineFolder();
  if (!path.empty() && path[0] != '/') {
    std::error_code error;
    // A relative path is made absolute and normalized. For example, "m/../box" run from /home/u
    // gives "/home/u/box", which is what gets printed and opened.
    path = std::filesystem::absolute(path, error).lexically_normal().string();
  }
  // Each branch takes the options of its own subcommand only; admin and dryRun keep their defaults
  // for the other one.
  return init ? Init(path, admin) : Restart(path, dryRun);
}

}  // namespace tessaly::tools
