#include "install/ResumeState.h"

#include <exception>

#include "install/Actions.h"
#include "lang/Languages.h"
#include "platform/Registry.h"
#include "support/FileNames.h"
#include "support/RegIni.h"
#include "support/RunState.h"

namespace tessaly {

namespace {

constexpr char kStateDatabaseFile[] = "MainDB";
constexpr char kStateActionLogFile[] = "InstallActions";

// A saved file that does not parse is as good as a missing one: the resume is refused.
template <class Load>
bool LoadSaved(Load load) {
  try {
    return load();
  } catch (const std::exception&) {
    return false;
  }
}

// The message comes from a language file the engine does not control; a broken variable reference
// in it must not keep the resume command from being written.
std::string ResumeMessage(TxoMainDatabase& database, std::string_view enginePath) {
  try {
    return FormatLangMessage(GetMessage(database, LanguageMessage::kResumeEntry), enginePath);
  } catch (const std::exception&) {
    return {};
  }
}

std::string MainPackageTempPath(const TxoMainDatabase& database) {
  if (database.Packages.Count() == 0) return {};
  return database.Packages.Items(0).TempPath;
}

}  // namespace

bool SaveResumeState(TxoMainDatabase& database, TInstallActions& actions) {
  const std::string& folder = gRun.context.TempDir;
  if (!database.SaveToFile(folder + kStateDatabaseFile, kProjectRootName)) return false;
  return actions.SaveToFile(folder + kStateActionLogFile);
}

bool LoadResumeState(TxoMainDatabase& database, TInstallActions& actions) {
  const std::string& folder = gRun.context.TempDir;
  const bool loaded = LoadSaved(
      [&] { return database.LoadFromFile(folder + kStateDatabaseFile, kProjectRootName); });
  if (!loaded) return false;
  return LoadSaved([&] { return actions.LoadFromFile(folder + kStateActionLogFile); });
}

void SuspendForResume(TxoMainDatabase& database, TInstallActions& actions, TxoInstallState state,
                      const std::string& data) {
  database.InstallState = state;
  database.InstallStateData = data;
  actions.SyncJournal();
  SaveResumeState(database, actions);
  // The saved action log describes registry and INI changes that must be on disk with it: Windows
  // may end the process before the run's own end writes them.
  IniFlushAll();
  host::Registry::Flush();
  gRun.flags.ResumePending = true;
}

std::string ResumeCommandLine(std::string_view resumeProgram, std::string_view enginePath,
                              std::string_view tempDir, std::string_view message,
                              std::string_view title) {
  auto quoted = [](std::string_view text) { return "\"" + std::string(text) + "\""; };
  return quoted(resumeProgram) + " " + quoted(enginePath) + " /resume:" +
         quoted(RemoveBackslash(tempDir)) + " " + quoted(message) + " " + quoted(title);
}

std::string ResumeValueName(const ResumeNameDraw& draw) {
  // Windows runs the values of RunOnce as well as those of Run at log-on: a name free under Run
  // but taken under RunOnce would overwrite another program's entry, so both must be free.
  for (;;) {
    std::string name = draw ? draw() : RegPathUniqueValueName(kRunKey, kResumeValuePrefix);
    if (!RegPathValueExists(kRunKey, name) && !RegPathValueExists(kRunOnceKey, name)) return name;
  }
}

void WriteResumeCommand(TxoMainDatabase& database, TInstallActions& actions) {
  actions.SchedulePending();
  if (!gRun.flags.ResumePending) return;
  const std::string& engine = gRun.context.ExePath;
  const std::string command =
      ResumeCommandLine(MainPackageTempPath(database) + kResumeProgramName, engine,
                        gRun.context.TempDir, ResumeMessage(database, engine), gRun.ui.AppTitle);
  RegPathWriteString(kRunOnceKey, ResumeValueName(), command);
  // Windows may end the process right after this: the command must already be on disk.
  host::Registry::Flush();
}

}  // namespace tessaly
