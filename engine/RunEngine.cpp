#include "engine/RunEngine.h"

#include <stdexcept>

#include "engine/Globals.h"
#include "engine/MainSequence.h"
#include "platform/Codepage.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "support/FileNames.h"
#include "support/FileUtils.h"
#include "support/OSVersion.h"
#include "support/SystemUtils.h"
#include "support/UniqueName.h"

namespace tessaly {

int ExitCode = 0;

namespace {

// A Windows path for a folder named on the command line: a host path ("/tmp/x") means the same
// place under Z:, anything else is taken against the current directory.
std::string FolderFromCommandLine(const std::string& folder) {
  if (folder.empty()) return {};
  if (folder.front() == '/') return host::WindowsPathFromHost(host::AnsiToUtf8(folder));
  return host::FullPathName(folder);
}

// A fresh folder with a unique name inside `parent`; empty when it cannot be created.
std::string MakeUniqueFolder(const std::string& parent) {
  const std::string folder = parent + UniqueName(parent, "", "", true) + "\\";
  return ForceDirectories(folder) ? folder : std::string();
}

// Whether `folder` (with a trailing backslash) is `path` or a folder above it.
bool Contains(const std::string& folder, const std::string& path) {
  const std::string inner = AddBackslash(path);
  return inner.size() >= folder.size() &&
         host::AnsiSameText(std::string_view(inner).substr(0, folder.size()), folder);
}

// The working folder is deleted with everything in it. A folder named on the command line may be
// anything, so the places whose loss would be a disaster are refused: a drive, the folders that
// hold the engine itself, the current directory, the system's temporary folder, or the machine.
bool MayDeleteWorkFolder(const std::string& folder, const std::string& exePath) {
  if (folder.empty() || IsDriveRoot(folder)) return false;
  for (const std::string& kept :
       {ExtractFilePath(exePath), host::CurrentDirectory(), GetTempPath()}) {
    if (!kept.empty() && Contains(folder, kept)) return false;
  }
  const auto hostFolder = host::HostPath(folder);
  if (!hostFolder || hostFolder->empty()) return false;
  std::string hostPrefix = *hostFolder;
  if (hostPrefix.back() != '/') hostPrefix += '/';
  const std::string machine = host::MachineFolder() + "/";
  return machine.compare(0, hostPrefix.size(), hostPrefix) != 0;
}

// Step 2: the saved folder of an interrupted installation. A saved document that does not parse
// is reported with the parser's message, like any error of the run, instead of ending the process.
bool EnterResumeFolder(SequencePhases& phases, const std::string& folder) {
  ResumeMode = true;
  TempDir = AddBackslash(FolderFromCommandLine(folder));
  try {
    if (phases.LoadResumeState()) return true;
  } catch (const std::runtime_error& error) {
    phases.ErrorBox(error.what());
    return false;
  }
  phases.ErrorBox("Cannot resume installation.");
  return false;
}

// Step 3: a fresh working folder and the database's three folders inside it.
bool MakeWorkFolder(SequencePhases& phases) {
  const std::string base = GetTempFolder();
  TempDir = MakeUniqueFolder(base);
  if (TempDir.empty()) {
    phases.ErrorBox("Cannot create a temporary folder in \"" + base + "\".");
    return false;
  }
  std::string folders[3];
  for (std::string& folder : folders) {
    folder = MakeUniqueFolder(TempDir);
    if (folder.empty()) {
      phases.ErrorBox("Cannot create a temporary folder in \"" + TempDir + "\".");
      return false;
    }
  }
  phases.SetTemporaryFolders(folders[0], folders[1], folders[2]);
  return true;
}

bool RunSequence(SequencePhases& phases, const CommandLine& commandLine) {
  try {
    return RunMainSequence(phases, commandLine);
  } catch (const std::runtime_error& error) {
    phases.ErrorBox(error.what());
    return false;
  }
}

}  // namespace

std::string GetTempFolder() {
  const std::string temp = GetTempPath();
  if (!host::AnsiSameText(temp, AddBackslash(host::CurrentDirectory()))) return temp;
  const uint8_t kind = GetOSVersion().Kind;
  if (kind == osWin95 || kind == osWin98 || kind == osWinMe) {
    return AddBackslash(host::SpecialFolderPath(host::Csidl::kWindows)) + "Temp\\";
  }
  return "C:\\Temp\\";
}

int RunEngine(SequencePhases& phases, const CommandLine& commandLine) {
  phases.ApplyStartupSettings();
  bool result = false;
  const auto resumeFolder = commandLine.ResumeFolder();
  const bool ready =
      resumeFolder ? EnterResumeFolder(phases, *resumeFolder) : MakeWorkFolder(phases);
  if (ready) result = RunSequence(phases, commandLine);

  if (!ResumePending && MayDeleteWorkFolder(TempDir, phases.ExecutablePath())) {
    DeleteDirectory(TempDir, true);
  }
  if (result && RebootAtExit) RestartComputer(0);
  host::Registry::Flush();
  if (!result && ExitCode == 0) ExitCode = -1;
  return ExitCode;
}

}  // namespace tessaly
