#include "install/ResumeState.h"

#include <exception>
#include <optional>

#include "install/Actions.h"
#include "database/XMLTag.h"
#include "lang/Languages.h"
#include "packages/Haval.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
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

// The saved files' bytes as they are read once: what is checked is what is loaded.
struct SavedFiles {
  std::optional<std::string> database;  // none: no such file
  std::optional<std::string> actions;
  bool unreadable = false;  // a file is there but cannot be read
};

SavedFiles ReadSavedFiles(std::string_view folder) {
  SavedFiles files;
  const auto read = [&](const char* name, std::optional<std::string>& bytes) {
    const std::string path = std::string(folder) + name;
    if (!host::FileExists(path)) return;
    bytes = host::ReadWholeFile(path);
    if (!bytes) files.unreadable = true;
  };
  read(kStateDatabaseFile, files.database);
  read(kStateActionLogFile, files.actions);
  return files;
}

std::string DigestOf(const SavedFiles& files) {
  if (files.unreadable) return {};
  std::string framed;
  for (const std::optional<std::string>* bytes : {&files.database, &files.actions}) {
    framed += *bytes ? std::to_string((*bytes)->size()) + "\n" + **bytes : std::string("-\n");
  }
  return HavalHashHex(framed);
}

// Parses a saved document into the object, replacing its content; false for another root.
bool LoadDocument(TXMLObject& object, std::string_view text, std::string_view rootName) {
  TXMLTag document;
  document.Parse(text);
  if (!host::AnsiSameText(rootName, document.Name())) return false;
  object.Assign(document);
  return true;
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

std::string SavedStateDigest(std::string_view folder) { return DigestOf(ReadSavedFiles(folder)); }

bool LoadResumeState(TxoMainDatabase& database, TInstallActions& actions) {
  const SavedFiles files = ReadSavedFiles(gRun.context.TempDir);
  const std::string& expected = gRun.context.ResumeStateDigest;
  if (!expected.empty() && !host::AnsiSameText(DigestOf(files), expected)) return false;
  if (!files.database || !files.actions) return false;
  const bool loaded =
      LoadSaved([&] { return LoadDocument(database, *files.database, kProjectRootName); });
  if (!loaded) return false;
  return LoadSaved([&] {
    if (!LoadDocument(actions, *files.actions, kInstallActionsRootName)) return false;
    // The run that saved them wrote them into its journal.
    actions.MarkJournaled();
    return true;
  });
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
                              std::string_view title, std::string_view stateDigest) {
  auto quoted = [](std::string_view text) { return "\"" + std::string(text) + "\""; };
  return quoted(resumeProgram) + " " + quoted(enginePath) + " /resume:" +
         quoted(RemoveBackslash(tempDir)) + " " + quoted(message) + " " + quoted(title) + " /" +
         kStateDigestSwitch + ":" + std::string(stateDigest);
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
                        gRun.context.TempDir, ResumeMessage(database, engine), gRun.ui.AppTitle,
                        SavedStateDigest(gRun.context.TempDir));
  RegPathWriteString(kRunOnceKey, ResumeValueName(), command);
  // Windows may end the process right after this: the command must already be on disk.
  host::Registry::Flush();
}

}  // namespace tessaly
