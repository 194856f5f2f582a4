// tessaly list and tessaly uninstall: the installed applications of a machine, as "Programs and
// Features" shows them, and the start of an application's own uninstaller.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Codepage.h"
#include "platform/Machine.h"
#include "platform/Process.h"
#include "platform/WindowsConstants.h"
#include "support/RegIni.h"
#include "tools/tessaly/CommandSupport.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

// The same path lies below both roots. ApplicationKey joins a root, this path and an application
// id into one registry path.
constexpr std::string_view kUninstallKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// This order sets the order of the listing, and makes HKLM win in FindApplication when both roots
// hold the same id.
constexpr const char* kRoots[] = {"HKLM", "HKCU"};

constexpr char kListUsage[] =
    "Usage: tessaly list [--all]\n"
    "\n"
    "Lists the applications installed on the machine folder ($WINEPREFIX, else\n"
    "$XDG_DATA_HOME/tessaly/machine), as \"Programs and Features\" does: the keys below\n"
    "HKLM, then HKCU \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\". One line per\n"
    "application, its fields separated by a TAB:\n"
    "  APPID  DISPLAYNAME  DISPLAYVERSION  PUBLISHER  INSTALLLOCATION\n"
    "APPID is the key's name, which 'tessaly uninstall' takes.\n"
    "\n"
    "  --all   also the entries that Windows hides: without a DisplayName, or marked\n"
    "          SystemComponent\n"
    "\n"
    "Exit status: 0 listed (also when nothing is installed), 1 the machine cannot be opened,\n"
    "2 usage error.\n";

constexpr char kUninstallUsage[] =
    "Usage: tessaly uninstall APPID [--silent]\n"
    "\n"
    "Uninstalls the application APPID from the machine folder ($WINEPREFIX, else\n"
    "$XDG_DATA_HOME/tessaly/machine): starts the command of its \"UninstallString\" (the key\n"
    "APPID below HKLM, else HKCU \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\";\n"
    "'tessaly list' shows them) and waits for it.\n"
    "\n"
    "  --silent   pass /s: the uninstaller asks nothing (shared files whose use count drops\n"
    "             to 0 are removed)\n"
    "\n"
    "Exit status: 0 the uninstaller succeeded, 1 the application is not installed, its\n"
    "uninstaller cannot be started or reported a failure, 2 usage error.\n";

// For example, the root "HKCU" and the id "App" give
// "HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\App".
std::string ApplicationKey(std::string_view root, std::string_view appId) {
  return std::string(root) + std::string(kUninstallKey) + "\\" + std::string(appId);
}

// Registry text is read in the ANSI code page and converted to UTF-8 for the terminal. A missing
// value reads as an empty string.
std::string Utf8Value(const std::string& key, std::string_view name) {
  return host::AnsiToUtf8(RegPathReadText(key, name, ""));
}

// Must run while the machine is open; RunList ensures this through OpenAndClose. Each subkey of
// each root yields at most one TAB-separated line, HKLM's entries first.
void PrintApplications(bool all) {
  for (const char* root : kRoots) {
    std::vector<std::string> names;
    RegPathEnumKeys(std::string(root) + std::string(kUninstallKey), names);
    for (const std::string& name : names) {
      const std::string key = ApplicationKey(root, name);
      const std::string displayName = Utf8Value(key, "DisplayName");
      // Without `--all`, an entry is skipped when its DisplayName is empty or its SystemComponent
      // is 1. A missing SystemComponent reads as 0, so the entry is shown.
      if (!all && (displayName.empty() || RegPathReadInteger(key, "SystemComponent", 0) == 1)) continue;
      std::printf("%s\t%s\t%s\t%s\t%s\n", host::AnsiToUtf8(name).c_str(), displayName.c_str(),
                  Utf8Value(key, "DisplayVersion").c_str(), Utf8Value(key, "Publisher").c_str(),
                  Utf8Value(key, "InstallLocation").c_str());
    }
  }
}

// The application's key, HKLM first; empty when neither root has it.
std::optional<std::string> FindApplication(std::string_view appId) {
  for (const char* root : kRoots) {
    const std::string key = ApplicationKey(root, appId);
    // Only the key's existence is checked here. A key without an UninstallString is reported
    // later, by UninstallApplication.
    if (RegPathKeyExists(key)) return key;
  }
  return std::nullopt;
}

// The id arrives in UTF-8 from the command line and is turned into ANSI before it forms the
// registry path. The value returned becomes RunUninstall's exit status, through the lambda it
// passes to OpenAndClose.
int UninstallApplication(const std::string& appId, bool silent) {
  const std::optional<std::string> key = FindApplication(host::Utf8ToAnsi(appId));
  if (!key) return ReportFailure("uninstall", "no application '" + appId + "' is installed ('tessaly list' shows them)");
  const std::string command = RegPathReadText(*key, "UninstallString", "");
  if (command.empty()) return ReportFailure("uninstall", "'" + appId + "' has no UninstallString");
  // The uninstaller works on this machine even when it was chosen by default.
  setenv("WINEPREFIX", host::MachineFolder().c_str(), 1);
  // `/s` is appended to the command exactly as the registry holds it.
  std::optional<host::Process> process = host::Process::Start(command + (silent ? " /s" : ""), "");
  if (!process) return ReportFailure("uninstall", "cannot start " + host::AnsiToUtf8(command));
  // Blocks until the uninstaller ends, however long that takes; the machine stays open the whole
  // time.
  process->Wait(host::INFINITE);
  const uint32_t code = process->ExitCode();
  if (code != 0) {
    return ReportFailure("uninstall", "the uninstaller of '" + appId + "' ended with exit status " + std::to_string(code));
  }
  return kExitOk;
}

// When opening fails, `work` never runs and the open's status is returned. Otherwise the close's
// status is returned, so a failed close is reported even when `work` went well.
host::Status OpenAndClose(const std::function<void()>& work) {
  if (host::Status opened = host::OpenDefaultMachine(); !opened) return opened;
  work();
  return host::CloseMachine();
}

}  // namespace

int RunList(Arguments args) {
  if (WantsHelp(args)) {
    std::fputs(kListUsage, stdout);
    return kExitOk;
  }
  bool all = false;
  for (const std::string& arg : args) {
    // Every argument other than `--all` is a usage error. Repeating `--all` is accepted.
    if (arg != "--all") return ReportUsageError("list", "unknown argument '" + arg + "'", kListUsage);
    all = true;
  }
  if (host::Status status = OpenAndClose([all] { PrintApplications(all); }); !status) {
    return ReportFailure("list", status.message());
  }
  return kExitOk;
}

int RunUninstall(Arguments args) {
  if (WantsHelp(args)) {
    std::fputs(kUninstallUsage, stdout);
    return kExitOk;
  }
  std::optional<std::string> appId;
  bool silent = false;
  for (const std::string& arg : args) {
    // A lone "-" is not treated as an option; it is taken as the APPID.
    if (arg == "--silent" || arg == "-s") {
      silent = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return ReportUsageError("uninstall", "unknown option '" + arg + "'", kUninstallUsage);
    } else if (appId) {
      return ReportUsageError("uninstall", "give one APPID", kUninstallUsage);
    } else {
      appId = arg;
    }
  }
  if (!appId || appId->empty()) return ReportUsageError("uninstall", "missing APPID", kUninstallUsage);
  // A backslash would let the id name a key deeper below Uninstall, so such an id is refused as a
  // usage error.
  if (appId->find('\\') != std::string::npos) {
    return ReportUsageError("uninstall", "an APPID names one key: no backslash", kUninstallUsage);
  }
  // The lambda replaces this value with UninstallApplication's result. When the machine cannot be
  // opened or closed, that failure is reported instead.
  int status = kExitFailure;
  if (host::Status machine = OpenAndClose([&] { status = UninstallApplication(*appId, silent); }); !machine) {
    return ReportFailure("uninstall", machine.message());
  }
  return status;
}

}  // namespace tessaly::tools
