// tessaly-uninstall, carried in packages as "Uninstall.exe": undoes an installation from its
// uninstall log. The registration starts it as "<folder>\Uninstall.exe" "<log>", with /s added for
// silent use.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "install/Uninstaller.h"
#include "platform/Codepage.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/MachineLock.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/SelfCopy.h"
#include "support/FileNames.h"
#include "support/IniFile.h"
#include "support/SetupLog.h"

namespace {

using tessaly::UninstallReport;

// The exit statuses the usage text promises: 0 done, 1 failure, 2 usage error.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// How long the uninstaller waits for another run of the application to end.
constexpr uint32_t kLockWait = 60000;

// Printed for `--help` to standard output, and after each usage error to standard error.
constexpr char kUsage[] =
    "Usage: tessaly-uninstall LOG [/s] [/log:FILE]\n"
    "\n"
    "Undoes the installation that the uninstall log LOG (a Windows path of the machine, or a\n"
    "host path) records: the programs to run before uninstalling, shortcuts, fonts, servers,\n"
    "files, registry values, INI entries, environment entries, the folders and keys that are\n"
    "then empty, the uninstall entry; then the log, its \".sss\" and, when this program is the\n"
    "installation's \"Uninstall.exe\", the program itself; then the programs to run afterwards.\n"
    "The machine folder is $WINEPREFIX, else $XDG_DATA_HOME/tessaly/machine.\n"
    "\n"
    "A shared file whose use count drops to 0 is removed in silent use; otherwise the user is\n"
    "asked on the terminal (default: keep it).\n"
    "\n"
    "  /s         silent: ask nothing (also -s, --silent)\n"
    "  /log:FILE  write what the uninstall does and every failure with its reason to FILE,\n"
    "             as the run goes (a Windows path of the machine, or a host path)\n"
    "  --help     this text\n"
    "\n"
    "Until everything else is gone, the uninstall entry, the log and the uninstaller stay: an\n"
    "uninstall that fails or is cut short part-way is completed by running it again.\n"
    "\n"
    "Exit status: 0 everything was undone, 1 something could not be removed (listed on stderr)\n"
    "or the log cannot be read, 2 usage error.\n";

// The parsed command line. `logPath` and `runLog` are kept as given, and Run turns them into
// Windows paths of the machine.
struct Arguments {
  std::string logPath;
  std::string runLog;  // /log:FILE
  bool silent = false;
  bool help = false;
};

// "/s" matches in any case, so "/S" also works; "-s" and "--silent" match only as written.
bool IsSilentSwitch(std::string_view arg) {
  return tessaly::host::AnsiSameText(arg, "/s") || arg == "-s" || arg == "--silent";
}

// Empty with a message on stderr for a usage error.
std::optional<Arguments> ParseArguments(int argc, char** argv) {
  // When a switch is repeated, the last one counts. Only a second LOG is an error.
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      args.help = true;
    } else if (IsSilentSwitch(arg)) {
      args.silent = true;
    } else if (arg.size() > 5 && (arg[0] == '/' || arg[0] == '-') &&
               tessaly::host::AnsiSameText(arg.substr(1, 4), "log:")) {
      // The prefix may start with '/' or '-' and is matched in any case: "-LOG:run.txt" gives
      // "run.txt". A later `/log:` replaces an earlier one.
      args.runLog = arg.substr(5);
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "tessaly-uninstall: unknown option '%s'\n\n%s", argv[i], kUsage);
      return std::nullopt;
    } else if (!args.logPath.empty()) {
      std::fprintf(stderr, "tessaly-uninstall: give one uninstall log\n\n%s", kUsage);
      return std::nullopt;
    } else {
      args.logPath = arg;
    }
  }
  // `--help` needs no log, so main can print the help without one.
  if (args.logPath.empty() && !args.help) {
    std::fprintf(stderr, "tessaly-uninstall: missing the uninstall log\n\n%s", kUsage);
    return std::nullopt;
  }
  return args;
}

// This program's Windows path when it is an installation's copy; a build's own program stays.
std::string OwnCopyToRemove(const char* argument0) {
  // Only the last component of the program's Windows path is compared, without regard to case. A
  // program with any other name yields an empty path and is never removed.
  const std::string self = tessaly::host::RunningProgramPath(argument0);
  const size_t separator = self.find_last_of('\\');
  const std::string_view name = std::string_view(self).substr(separator == std::string::npos ? 0 : separator + 1);
  return tessaly::host::AnsiSameText(name, "Uninstall.exe") ? self : std::string();
}

// Returns `false`, which keeps the file, whenever input is not a terminal. The question goes to
// standard error, so standard output stays free.
bool AskOnTerminal(const std::string& file) {
  if (!tessaly::host::console::InputIsTerminal()) return false;
  std::fprintf(stderr, "No other installation counts the shared file \"%s\" as used.\nRemove it? [y/N] ",
               file.c_str());
  const int first = std::getchar();
  // The whole line is the answer: the next question reads the next line.
  for (int c = first; c != '\n' && c != EOF;) c = std::getchar();
  // Only a line starting with 'y' or 'Y' removes the file; an empty line or EOF keeps it.
  return first == 'y' || first == 'Y';
}

// Every note goes to the run log. Failures are always printed to standard error; "already gone"
// and "kept" notes are printed only outside silent use. A kind other than failed or missing is
// labelled "kept".
void PrintNotes(const UninstallReport& report, bool silent) {
  for (const UninstallReport::Note& note : report.notes) {
    const char* label = note.kind == UninstallReport::Kind::kFailed    ? "not removed"
                        : note.kind == UninstallReport::Kind::kMissing ? "already gone"
                                                                       : "kept";
    if (note.kind == UninstallReport::Kind::kFailed) {
      tessaly::LogError(note.what + ": not removed (" + note.reason + ")");
    } else {
      tessaly::LogItem(note.what, std::string(label) + " (" + note.reason + ")");
    }
    if (silent && note.kind != UninstallReport::Kind::kFailed) continue;
    std::fprintf(stderr, "tessaly-uninstall: %s: %s (%s)\n", label, note.what.c_str(), note.reason.c_str());
  }
}

// Opens the machine, starts the optional run log, reads the uninstall log, takes the application's
// lock, checks the registration, may hand over to a temporary copy, uninstalls, reports, and
// closes the machine. Each early failure returns 1.
int Run(const Arguments& args, const char* argument0) {
  if (tessaly::host::Status opened = tessaly::host::OpenDefaultMachine(); !opened) {
    std::fprintf(stderr, "tessaly-uninstall: %s\n", opened.message().c_str());
    return kExitFailure;
  }
  tessaly::TrkIniFile::SetDefaultUnquote(false);  // the installation wrote its INI entries so
  // Turns a command-line path, given in UTF-8 as a host path or a Windows path, into ANSI and then
  // into a Windows path of the machine.
  const auto windowsPath = [](const std::string& path) {
    return tessaly::host::PathFromOutside(tessaly::host::Utf8ToAnsi(path));
  };
  // A run log that cannot be opened is reported, but the uninstall still goes on.
  if (!args.runLog.empty() && !tessaly::OpenSetupLog(windowsPath(args.runLog))) {
    std::fprintf(stderr, "tessaly-uninstall: cannot write the log \"%s\"\n", args.runLog.c_str());
  }

  tessaly::UninstallOptions options;
  options.logPath = windowsPath(args.logPath);
  tessaly::LogPhase("uninstall from \"" + options.logPath + "\"");
  // A log that cannot be read is recorded in the run log and on standard error, and gives exit
  // status 1.
  const std::optional<std::string> text = tessaly::host::ReadWholeFile(options.logPath);
  if (!text) {
    tessaly::LogError("cannot read the uninstall log \"" + options.logPath + "\"");
    std::fprintf(stderr, "tessaly-uninstall: cannot read the uninstall log \"%s\"\n", options.logPath.c_str());
    return kExitFailure;
  }
  // An installation of the application that runs now would change the log under our feet.
  const std::string appId = tessaly::UninstallLogContents::Parse(*text).Value("Strings", "AppID");
  // The lock is named after the AppID in [Strings], or after the log path when AppID is empty. It
  // is waited for up to kLockWait milliseconds, that is 60 seconds.
  const std::optional<tessaly::host::MachineLock> lock =
      tessaly::host::MachineLock::Take(tessaly::ApplicationLockName(appId.empty() ? options.logPath : appId), kLockWait);
  if (!lock) {
    std::fprintf(stderr, "tessaly-uninstall: another installation or uninstallation of '%s' is running\n", appId.c_str());
    (void)tessaly::host::CloseMachine();
    return kExitFailure;
  }
  // An empty key means the log names no registration. The refusal text explains why, and nothing
  // is removed.
  options.registrationKey = tessaly::RegistrationOfLog(*text);
  if (options.registrationKey.empty()) {
    const std::string refusal = tessaly::UninstallLogRefusal(options.logPath, *text);
    std::fprintf(stderr, "tessaly-uninstall: %s\n", refusal.c_str());
    (void)tessaly::host::CloseMachine();
    return kExitFailure;
  }
  // Empty unless the running program is an installation's "Uninstall.exe".
  options.programPath = OwnCopyToRemove(argument0);
  // Windows removes no running program's file: a copy outside the application's folder does it.
  if (!options.programPath.empty() &&
      tessaly::host::HandOverToTemporaryCopy(tessaly::ExtractFilePath(options.logPath), options.programPath) ==
          tessaly::host::Handover::kEndNow) {
    // `kEndNow` means the temporary copy carries on with the uninstall, so this process ends with
    // status 0 here.
    return kExitOk;
  }
  options.silent = args.silent;
  // A shared file whose use count drops to 0 is put to the terminal through AskOnTerminal.
  options.confirmSharedRemoval = AskOnTerminal;
  // Messages from the uninstall go both to the run log and to standard error.
  options.showMessage = [](const std::string& message) {
    tessaly::LogNote(message);
    std::fprintf(stderr, "%s\n", message.c_str());
  };

  // The log text is parsed once more here; the earlier parse only gave the AppID.
  const UninstallReport report = tessaly::Uninstall(tessaly::UninstallLogContents::Parse(*text), options);
  PrintNotes(report, args.silent);
  // Starts from the report's verdict; a failed close below can still turn it into a failure.
  bool ok = report.Succeeded();
  if (report.stoppedBeforeStart) {
    std::fprintf(stderr, "tessaly-uninstall: a program that had to succeed first failed; nothing was removed\n");
  }
  if (report.unfinished) {
    tessaly::LogError("the uninstall did not finish; the application stays registered");
    std::fprintf(stderr,
                 "tessaly-uninstall: the uninstall did not finish; the application stays registered, and "
                 "uninstalling it again completes the removal\n");
  }
  if (tessaly::host::Status closed = tessaly::host::CloseMachine(); !closed) {
    std::fprintf(stderr, "tessaly-uninstall: %s\n", closed.message().c_str());
    ok = false;
  }
  // The success line goes to standard output, and is printed only outside silent use.
  if (ok && !args.silent) std::printf("The application was uninstalled.\n");
  tessaly::LogNote(ok ? "the application was uninstalled" : "the uninstall did not complete");
  tessaly::CloseSetupLog();
  return ok ? kExitOk : kExitFailure;
}

}  // namespace

// A usage error has already been printed by ParseArguments. `--help` wins over every other
// argument and checks that the text reached standard output.
int main(int argc, char** argv) {
  const std::optional<Arguments> args = ParseArguments(argc, argv);
  if (!args) return kExitUsage;
  if (args->help) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
  }
  return Run(*args, argv[0]);
}
