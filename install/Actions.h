// The install action log: every change the installation makes to the machine, in the order it was
// made, so that a failed run is undone (last change first) and a successful one is entered in the
// uninstall log.
//
// The log is a list of persistent objects: saved under the root "installactions" when a run is
// suspended for a restart and loaded again on resume, with one element per action whose name
// selects its class. The fields the document holds are the published properties; what a run only
// needs while it lasts (a file waiting for the restart, a backup that could not be made) is not
// published and so not saved.
//
// Lookups by file name go through the list's index (see TXMLObjectList::IndexedProperty), so that
// the file step, which asks once per installed file, costs the same per file with 100,000 files as
// with ten. The list has no lock: while the worker thread appends files and folders, no other
// thread touches it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "database/XMLObject.h"
#include "database/XOClasses.h"

namespace tessaly {

class TUninstallLog;

inline constexpr std::string_view kInstallActionsRootName = "installactions";

// What undoing and preparing changes needs beyond files and the registry. The defaults serve the
// engine before its windows and plug-ins exist; the engine and tests replace them.
struct InstallActionServices {
  // One error message to the user (default: a message box titled "Error", or with the
  // application's title once it is known).
  std::function<void(std::string_view text)> showError;
  // RemoveFontResourceA: on the host no process holds a font loaded, so the default does nothing.
  std::function<void(std::string_view fontFile)> removeFontResource;
  // Tells the engine's windows that the fonts changed (WM_FONTCHANGE; it reaches no other program
  // on the host).
  std::function<void()> fontsChanged;
  // DeleteFileForced; tests put a file out of reach through it, as a program holding it open would
  // on Windows.
  std::function<bool(std::string_view file)> deleteFile;
  // Sets a user environment variable; an empty value removes it. Default: the value under
  // "HKCU\Environment", as Windows NT keeps it.
  std::function<bool(std::string_view name, std::string_view value)> setEnvironment;
  // Backups stay where they are after their file is restored: a journal still names them, and the
  // work folder goes with them.
  bool keepBackups = false;
};

// The services with every empty member filled with its default.
InstallActionServices CompleteServices(InstallActionServices services);

// One recorded change.
class TInstallAction : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;

  bool Log = false;      // enter the change in the uninstall log (AddAction sets it)
  bool Existed = false;  // the target existed before the change

  // Undoes the change. Failures are reported through `services` and never stop the caller.
  virtual void Rollback(const InstallActionServices& services);
  // Enters the change in the uninstall log.
  virtual void WriteUninstallEntry(TUninstallLog& log) const;

  TESSALY_PUBLISHED(TInstallAction, TXMLObject,
                    Prop<&Self::Log>("Log"),
                    Prop<&Self::Existed>("Existed"))
};

// A file written or replaced, with the backup of what it replaced.
class TInstallFile : public TInstallAction {
 public:
  using TInstallAction::TInstallAction;

  // The list finds files by this name without regard to case.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string name) { SetKey(fileName_, std::move(name)); }
  std::string BackupFileName;
  std::string TmpFileName;  // where the new content waits for the restart when ReplacePending
  std::string FontName;
  bool IsServer = false;
  bool IsFont = false;
  bool SharedFile = false;

  // Not saved: the target could not be deleted, so the new content goes to TmpFileName and
  // replaces the target at the next restart.
  bool ReplacePending = false;
  // Not saved: the file existed but no backup could be made, so it was not deleted either. The
  // file step must not overwrite it.
  bool BackupFailed = false;

  void Rollback(const InstallActionServices& services) override;
  void WriteUninstallEntry(TUninstallLog& log) const override;

  TESSALY_PUBLISHED(TInstallFile, TInstallAction,
                    Prop<&Self::FileName, &Self::SetFileName>("FileName"),
                    Prop<&Self::BackupFileName>("BackupFileName"),
                    Prop<&Self::TmpFileName>("TmpFileName"),
                    Prop<&Self::FontName>("FontName"),
                    Prop<&Self::IsServer>("IsServer"),
                    Prop<&Self::IsFont>("IsFont"),
                    Prop<&Self::SharedFile>("SharedFile"))

 private:
  std::string fileName_;
};

// A registry value written; OldType and OldValue are what it held when Existed. OldValue is the
// registry layer's text form of REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD and REG_MULTI_SZ when
// that form gives back the very bytes; otherwise (any other type, a string without its zero, a
// DWORD that is not four bytes) it holds the bytes as hexadecimal text, and for those five types
// OldHex says so.
class TInstallReg : public TInstallAction {
 public:
  using TInstallAction::TInstallAction;

  std::string Key;
  std::string Param;
  int32_t OldType = 0;
  std::string OldValue;
  bool OldHex = false;

  // Records what the value held: Existed, with its type and bytes.
  void SetOldValue(uint32_t type, std::string_view data);
  // The bytes rollback writes back.
  std::string OldData() const;

  void Rollback(const InstallActionServices& services) override;
  void WriteUninstallEntry(TUninstallLog& log) const override;

  TESSALY_PUBLISHED(TInstallReg, TInstallAction,
                    Prop<&Self::Key>("Key"),
                    Prop<&Self::Param>("Param"),
                    Prop<&Self::OldType>("OldType"),
                    Prop<&Self::OldValue>("OldValue"),
                    Prop<&Self::OldHex>("OldHex"))
};

// An INI entry written. The file itself is restored by its own file action.
class TInstallIni : public TInstallAction {
 public:
  using TInstallAction::TInstallAction;

  std::string IniFile;
  std::string Section;
  std::string Param;
  std::string OldValue;

  void WriteUninstallEntry(TUninstallLog& log) const override;

  TESSALY_PUBLISHED(TInstallIni, TInstallAction,
                    Prop<&Self::IniFile>("IniFile"),
                    Prop<&Self::Section>("Section"),
                    Prop<&Self::Param>("Param"),
                    Prop<&Self::OldValue>("OldValue"))
};

// A shell link created. The link file is restored or removed by its own file action.
class TInstallShortcut : public TInstallAction {
 public:
  using TInstallAction::TInstallAction;

  std::string LinkFile;

  void WriteUninstallEntry(TUninstallLog& log) const override;

  TESSALY_PUBLISHED(TInstallShortcut, TInstallAction,
                    Prop<&Self::LinkFile>("LinkFile"))
};

// A folder created.
class TInstallFolder : public TInstallAction {
 public:
  using TInstallAction::TInstallAction;

  std::string Folder;

  void Rollback(const InstallActionServices& services) override;
  void WriteUninstallEntry(TUninstallLog& log) const override;

  TESSALY_PUBLISHED(TInstallFolder, TInstallAction,
                    Prop<&Self::Folder>("Folder"))
};

// A registry key created (a registry path).
class TInstallRegKey : public TInstallAction {
 public:
  using TInstallAction::TInstallAction;

  std::string Key;

  void Rollback(const InstallActionServices& services) override;
  void WriteUninstallEntry(TUninstallLog& log) const override;

  TESSALY_PUBLISHED(TInstallRegKey, TInstallAction,
                    Prop<&Self::Key>("Key"))
};

// An environment variable set; with AddPath, Value holds the entries added to a list.
class TInstallEnvVar : public TInstallAction {
 public:
  using TInstallAction::TInstallAction;

  std::string Name;
  std::string Value;
  std::string OldValue;
  bool AddPath = false;

  // The value of the variable's "EnvVars" entry in the uninstall log: the entries that the logged
  // add_path changes of the variable (any case) added, up to this one and without repeats; empty
  // when one of them set the variable as a whole.
  std::string UninstallValue() const;

  void Rollback(const InstallActionServices& services) override;
  void WriteUninstallEntry(TUninstallLog& log) const override;

  TESSALY_PUBLISHED(TInstallEnvVar, TInstallAction,
                    Prop<&Self::Name>("Name"),
                    Prop<&Self::Value>("Value"),
                    Prop<&Self::OldValue>("OldValue"),
                    Prop<&Self::AddPath>("AddPath"))
};

// The action log.
class TInstallActions : public TXMLObjectList {
 public:
  using TXMLObjectList::TXMLObjectList;

  TESSALY_PUBLISHED(TInstallActions, TXMLObjectList)

 public:
  // The project database whose variables the log reads and sets ("TempBackupPath", "Reboot");
  // without one there are no backups. Not owned.
  TxoMainDatabase* Database = nullptr;
  // How failures are shown, fonts and the environment reached (empty members: the defaults).
  InstallActionServices Services;
  // The log of the running engine: each action is written ahead into the run's journal (see
  // install/Journal.h) while that is open.
  bool Journaled = false;

  // The element table, both ways: "file", "reg", "ini", "shortcut", "folder", "regkey", "envvar".
  const TClassInfo* ItemClassFor(std::string_view elementName) const override;
  std::string ElementNameFor(const TClassInfo& itemClass) const override;
  std::string_view IndexedProperty() const override { return "filename"; }

  // Appends a new action of the class (Log true, Existed false) and answers it. The class derives
  // from TInstallAction.
  TInstallAction& AddAction(const TClassInfo& actionClass);
  template <class T>
  T& AddAction() {
    return static_cast<T&>(AddAction(T::StaticClass()));
  }

  // Records the file and prepares its target: an existing file is backed up into the database's
  // TempBackupPath and, with `prepare`, unregistered (a server), removed as a font and deleted;
  // one that cannot be deleted waits for the restart (ReplacePending, TmpFileName, "Reboot").
  // A file whose backup fails is left in place (BackupFailed). `exists` is whether the file is
  // there, when the caller has just looked; empty, AddFile looks itself.
  TInstallFile& AddFile(std::string_view fileName, TxoFlags flags, bool prepare,
                        std::optional<bool> exists = std::nullopt);
  // The first file action for the name, without regard to case; null when there is none.
  TInstallFile* FindFile(std::string_view fileName) const;
  // Creates the folder and its missing parents; with `log`, records each folder created.
  void ForceFolder(std::string_view path, bool log);
  // Creates the registry key and its missing parents; with `log`, records each key created. The
  // parent of a key is the text before its last backslash outside quotes, so a quoted value name
  // holding backslashes stays one component.
  void ForceRegKey(std::string_view keyPath, bool log);
  // Asks for every pending file to be replaced (or, without a temporary copy, deleted) at the
  // next restart.
  void SchedulePending();
  // Undoes every action, last first, and empties the log. Never stops early: each failure shows
  // one message and the next action is undone.
  void Rollback();
  // Enters every action with Log set that did not find its target existing, in log order.
  // False when an entry could not be written.
  bool WriteUninstallLog(TUninstallLog& log) const;
  // Writes the actions not yet in the journal, the last one included, into it now: called after
  // the last action is recorded and before the change it describes is made, for changes that reach
  // the machine at once (registry values and keys on Windows, environment variables). With `sync`
  // (the change overwrites something of the user's) the journal goes to the disk too. False when the
  // journal could not be written; true when there is none.
  bool WriteAhead(bool sync) { return Count() == 0 || Note(Count() - 1, sync); }
  // Writes every action not yet in the journal into it and flushes it to the disk: called before
  // changes that were only made in memory (the registry, INI files) are saved. False when the
  // journal could not be written.
  bool SyncJournal();

  // The saved document.
  bool SaveToFile(std::string_view fileName) const {
    return TXMLObject::SaveToFile(fileName, kInstallActionsRootName);
  }
  // The loaded actions are in the journal already (the run that saved them wrote them there).
  bool LoadFromFile(std::string_view fileName) {
    const bool loaded = TXMLObject::LoadFromFile(fileName, kInstallActionsRootName);
    noted_ = Count();
    return loaded;
  }
  // The actions the log holds now are in the journal already (loaded from a saved state whose run
  // wrote them there, or written into a new journal by Rewrite).
  void MarkJournaled() { noted_ = Count(); }

  // The saved form of an action as an element named `element` (what AsXML gives), as the journal
  // records it.
  static std::string RecordText(const TXMLObject& action, const std::string& element);

 private:
  // Backup names step through the hundredths of a second after the current one; the cycle keeps
  // the step within the five digits the name gives the time of day.
  static constexpr uint64_t kBackupStepCycle = 1000000;

  std::string UniqueBackupName(const std::string& folder);
  // Writes the action at `index` into the journal (again, when it changed since); with `sync`,
  // everything written so far goes to the disk. True when there is no journal.
  bool Note(size_t index, bool sync);
  // Writes the actions from the first one not yet written up to, without, `end`.
  bool NoteUpTo(size_t end);

  uint64_t backupStep_ = 0;
  size_t noted_ = 0;  // the actions below this index are in the journal
};

// The parent of a registry path as ForceRegKey sees it (one trailing backslash dropped first):
// the text before the last backslash that is not inside single or double quotes; empty when there
// is none.
std::string RegKeyParent(std::string_view keyPath);

}  // namespace tessaly
