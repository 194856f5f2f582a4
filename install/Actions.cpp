#include "install/Actions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/Variables.h"
#include "install/FileRegistration.h"
#include "install/Journal.h"
#include "install/UninstallLog.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/WindowsConstants.h"
#include "support/FileCopy.h"
#include "support/FileNames.h"
#include "support/FileUtils.h"
#include "support/MoveOnRestart.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "support/ServerRegistration.h"
#include "support/UniqueName.h"

namespace tessaly {

namespace {

constexpr uint32_t kWmFontChange = 0x001D;  // WM_FONTCHANGE
constexpr char kEnvironmentKey[] = "HKCU\\Environment";
constexpr char kPendingPrefix[] = "xo";

void ShowErrorBox(std::string_view text) {
  const std::string_view caption =
      gRun.ui.AppTitle.empty() ? std::string_view("Error") : std::string_view(gRun.ui.AppTitle);
  host::MessageBox(gRun.ui.MsgBoxOwner, text, caption,
                   gRun.ui.MsgBoxExtraFlags | host::MB_TASKMODAL | host::MB_ICONERROR);
}

void TellWindowsFontsChanged() {
  if (gRun.context.MainWindow != 0) {
    host::PostMessage(gRun.context.MainWindow, kWmFontChange, 0, 0);
  }
}

bool SetUserEnvironment(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  return value.empty() ? RegPathDeleteValue(kEnvironmentKey, name)
                       : RegPathWriteString(kEnvironmentKey, name, value);
}

// Puts the backup's content back in place of `target` through the atomic helper, with the
// backup's time and attributes, so that an interrupted restore never leaves a torn file.
bool RestoreFromBackup(std::string_view backup, std::string_view target) {
  return CopyFileAtomically(backup, target, nullptr, nullptr);
}

// Whether the type has a text form (RegDataToText).
bool HasRegTextForm(uint32_t type) { return RegTextToData(type, "").has_value(); }

// Appends the entries of a ";" list that `seen` (upper-cased) does not hold yet.
void AddListEntries(std::string_view list, std::string& entries, std::set<std::string>& seen) {
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(start, end - start);
    start = end + 1;
    if (entry.empty() || !seen.insert(host::AnsiUpper(entry)).second) continue;
    if (!entries.empty()) entries.push_back(';');
    entries.append(entry);
  }
}

// The parent a recursive creation would visit next: empty when the path has none.
std::string FolderParent(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

struct ElementClass {
  std::string_view element;
  const TClassInfo& (*itemClass)();
};

const std::array<ElementClass, 7>& ElementTable() {
  static const std::array<ElementClass, 7> kTable = {{
      {"file", &TInstallFile::StaticClass},
      {"reg", &TInstallReg::StaticClass},
      {"ini", &TInstallIni::StaticClass},
      {"shortcut", &TInstallShortcut::StaticClass},
      {"folder", &TInstallFolder::StaticClass},
      {"regkey", &TInstallRegKey::StaticClass},
      {"envvar", &TInstallEnvVar::StaticClass},
  }};
  return kTable;
}

}  // namespace

InstallActionServices CompleteServices(InstallActionServices services) {
  if (!services.showError) services.showError = ShowErrorBox;
  if (!services.removeFontResource) services.removeFontResource = [](std::string_view) {};
  if (!services.fontsChanged) services.fontsChanged = TellWindowsFontsChanged;
  if (!services.setEnvironment) services.setEnvironment = SetUserEnvironment;
  if (!services.deleteFile) services.deleteFile = DeleteFileForced;
  return services;
}

std::string RegKeyParent(std::string_view keyPath) {
  const std::string key = RemoveBackslash(keyPath);
  char quote = 0;
  size_t last = std::string::npos;
  for (size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      last = i;
    }
  }
  return last == std::string::npos ? std::string() : key.substr(0, last);
}

// --- The actions ---

void TInstallAction::Rollback(const InstallActionServices& /*services*/) {}
void TInstallAction::WriteUninstallEntry(TUninstallLog& /*log*/) const {}

void TInstallFile::Rollback(const InstallActionServices& services) {
  if (ReplacePending) {
    if (!TmpFileName.empty()) services.deleteFile(TmpFileName);
  } else {
    if (IsServer) UnregisterServer(FileName());
    if (IsFont && !Existed) {
      services.removeFontResource(FileName());
      if (!FontName.empty()) RegPathDeleteValue(FontsKey(), FontName);
      services.fontsChanged();
    }
    // A file that existed is only removed when its backup can take its place: without one, what
    // stands there is the nearest thing to the original that is left.
    const bool restorable = Existed && !BackupFileName.empty() && host::FileExists(BackupFileName);
    if ((!Existed || restorable) && host::FileExists(FileName()) &&
        !services.deleteFile(FileName())) {
      services.showError("Cannot delete " + FileName());
    }
    if (Existed && !BackupFileName.empty()) {
      ForceDirectories(ExtractFilePath(FileName()));
      if (restorable && RestoreFromBackup(BackupFileName, FileName())) {
        if (IsServer) RegisterServer(FileName());
      } else {
        services.showError("Cannot copy \"" + BackupFileName + "\" to \"" + FileName() + "\"");
      }
    }
  }
  if (!BackupFileName.empty() && !services.keepBackups) services.deleteFile(BackupFileName);
}

void TInstallFile::WriteUninstallEntry(TUninstallLog& log) const {
  log.WriteEntry(kLogCopyFiles, FileName(), "");
  if (IsFont && !FontName.empty()) log.WriteEntry(kLogRegFonts, FontName, FileName());
  if (IsServer) log.WriteEntry(kLogRegServers, FileName(), "");
}

void TInstallReg::SetOldValue(uint32_t type, std::string_view data) {
  Existed = true;
  OldType = static_cast<int32_t>(type);
  const std::optional<std::string> text = RegDataToText(type, data);
  OldHex = HasRegTextForm(type) && !(text && RegTextToData(type, *text) == data);
  OldValue = text && !OldHex ? *text : RegBinaryToHex(data);
}

std::string TInstallReg::OldData() const {
  const auto type = static_cast<uint32_t>(OldType);
  if (OldHex || !HasRegTextForm(type)) return RegHexToBinary(OldValue);
  return RegTextToData(type, OldValue).value_or(std::string());
}

void TInstallReg::Rollback(const InstallActionServices& /*services*/) {
  RegPathDeleteValue(Key, Param);
  // Written as raw bytes: the type comes back as it was, whatever it is, with the very bytes.
  if (Existed) RegPathWriteRaw(Key, Param, static_cast<uint32_t>(OldType), OldData());
}

void TInstallReg::WriteUninstallEntry(TUninstallLog& log) const {
  log.WriteEntry(kLogAddReg, AddBackslash(Key) + "'" + Param + "'", "");
}

void TInstallIni::WriteUninstallEntry(TUninstallLog& log) const {
  log.WriteEntry(kLogAddIni, "'" + IniFile + "','" + Section + "','" + Param + "'", "");
}

void TInstallShortcut::WriteUninstallEntry(TUninstallLog& log) const {
  log.WriteEntry(kLogShortcuts, LinkFile, "");
}

void TInstallFolder::Rollback(const InstallActionServices& /*services*/) {
  host::RemoveDirectory(Folder);  // a folder that is not empty stays
}

void TInstallFolder::WriteUninstallEntry(TUninstallLog& log) const {
  log.WriteEntry(kLogCreateDirs, Folder, "");
}

void TInstallRegKey::Rollback(const InstallActionServices& /*services*/) {
  // One key, and only when nothing was made below it meanwhile; a root key is never deleted.
  const RegPathParts parts = RegPathParse(RemoveBackslash(Key));
  if (!parts.subKey.empty()) host::Registry::DeleteKey(parts.root, parts.subKey);
}

void TInstallRegKey::WriteUninstallEntry(TUninstallLog& log) const {
  log.WriteEntry(kLogCreateKeys, Key, "");
}

void TInstallEnvVar::Rollback(const InstallActionServices& services) {
  services.setEnvironment(Name, OldValue);
}

std::string TInstallEnvVar::UninstallValue() const {
  // The log has one entry per variable name: it carries every logged change of the variable up to
  // this one, so that a second add_path adds its entries to the first's instead of replacing them.
  // A plain set of the variable stands for all of it (empty).
  const auto* list = dynamic_cast<const TXMLObjectList*>(Owner());
  if (list == nullptr) return AddPath ? Value : std::string();
  bool whole = false;
  std::string entries;
  std::set<std::string> seen;  // upper-cased entries
  for (size_t i = 0; i < list->Count(); ++i) {
    const auto* change = dynamic_cast<const TInstallEnvVar*>(&list->Items(i));
    if (change != nullptr && change->Log && !change->Existed &&
        host::AnsiSameText(change->Name, Name)) {
      whole = whole || !change->AddPath;
      AddListEntries(change->Value, entries, seen);
    }
    if (change == this) break;
  }
  return whole ? std::string() : entries;
}

void TInstallEnvVar::WriteUninstallEntry(TUninstallLog& log) const {
  log.WriteEntry(kLogEnvVars, Name, UninstallValue());
}

// --- The log ---

const TClassInfo* TInstallActions::ItemClassFor(std::string_view elementName) const {
  for (const ElementClass& entry : ElementTable()) {
    if (entry.element == elementName) return &entry.itemClass();
  }
  return nullptr;
}

std::string TInstallActions::ElementNameFor(const TClassInfo& itemClass) const {
  for (const ElementClass& entry : ElementTable()) {
    if (&entry.itemClass() == &itemClass) return std::string(entry.element);
  }
  return std::string();
}

TInstallAction& TInstallActions::AddAction(const TClassInfo& actionClass) {
  // The actions before this one are complete now; their changes are still in memory.
  NoteUpTo(Count());
  // Only actions belong in the log; any other class gives an action that changes nothing.
  TXMLObjectPtr<> created = actionClass.InheritsFrom(TInstallAction::StaticClass())
                                ? actionClass.Create(this)
                                : TInstallAction::StaticClass().Create(this);
  auto& action = static_cast<TInstallAction&>(*created);
  Add(std::move(created));
  action.Log = true;
  action.Existed = false;
  return action;
}

TInstallFile& TInstallActions::AddFile(std::string_view fileName, TxoFlags flags, bool prepare,
                                       std::optional<bool> exists) {
  auto& file = AddAction<TInstallFile>();
  const size_t index = Count() - 1;
  file.SetFileName(std::string(fileName));
  file.IsServer = flags.Has(TxoFlag::flRegServer);
  file.IsFont = flags.Has(TxoFlag::flRegFont);
  file.SharedFile = flags.Has(TxoFlag::flShared);
  file.Log = !flags.Has(TxoFlag::flDontLog);
  if (!(exists ? *exists : host::FileExists(fileName))) {
    // A change the journal cannot hold is not made: the caller treats it as a failed backup.
    if (!Note(index, false)) file.BackupFailed = true;
    return file;
  }

  file.Existed = true;
  TxoMainDatabase* database = Database;
  const std::string backupFolder =
      database != nullptr ? AddBackslash(database->TempBackupPath) : std::string();
  // A journaled backup is on the disk before the original can change.
  const bool journaled = Journaled && RunJournal().IsOpen();
  bool backedUp = false;
  if (!backupFolder.empty() && ForceDirectories(backupFolder)) {
    file.BackupFileName = backupFolder + UniqueBackupName(backupFolder);
    backedUp = journaled ? CopyFileToDisk(fileName, file.BackupFileName)
                         : CopyFileSimple(fileName, file.BackupFileName);
  }
  if (!backedUp) {
    // Without a copy to go back to, the original must stay where it is.
    if (!file.BackupFileName.empty()) DeleteFileForced(file.BackupFileName);
    file.BackupFileName.clear();
    file.BackupFailed = true;
    return file;
  }
  // So is its record.
  if (journaled && !Note(index, true)) {
    file.BackupFailed = true;
    return file;
  }
  if (!prepare) return file;

  const InstallActionServices services = CompleteServices(Services);
  if (file.IsServer) UnregisterServer(fileName);
  if (file.IsFont) {
    services.removeFontResource(fileName);
    services.fontsChanged();
  }
  if (!services.deleteFile(fileName)) {
    file.ReplacePending = true;
    file.TmpFileName = host::CreateTempFileName(ExtractFilePath(fileName), kPendingPrefix)
                           .value_or(std::string());
    if (database != nullptr) SetVarBool(database, "Reboot", true);
    Note(index, false);
  }
  return file;
}

std::string TInstallActions::RecordText(const TXMLObject& action, const std::string& element) {
  // A new file's action, the record of nearly every file a run writes, holds its name and perhaps
  // that it is logged: written directly when the name needs no character reference, without building the
  // element's tree.
  if (&action.Class() == &TInstallFile::StaticClass()) {
    const auto& file = static_cast<const TInstallFile&>(action);
    const std::string& name = file.FileName();
    const bool plainName = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return c >= 32 && c <= 126 && c != '&' && c != '"';
    });
    if (plainName && !file.Existed && file.BackupFileName.empty() && file.TmpFileName.empty() &&
        file.FontName.empty() && !file.IsServer && !file.IsFont && !file.SharedFile) {
      std::string text;
      text.reserve(element.size() + name.size() + 26);
      text += '<';
      text += element;
      text += " filename=\"";
      text += name;
      text += file.Log ? "\" log=\"1\"/>\r\n" : "\"/>\r\n";
      return text;
    }
  }
  return action.AsXML(element);
}

bool TInstallActions::Note(size_t index, bool sync) {
  if (!Journaled || index >= Count()) return true;
  TInstallJournal& journal = RunJournal();
  if (!journal.IsOpen()) return true;
  bool written = NoteUpTo(index);
  const TXMLObject& action = Items(index);
  const std::string element = ElementNameFor(action.Class());
  if (!element.empty()) written = journal.Append(index, RecordText(action, element)) && written;
  if (noted_ <= index) noted_ = index + 1;
  if (sync) written = journal.Sync() && written;
  return written;
}

bool TInstallActions::NoteUpTo(size_t end) {
  if (!Journaled || !RunJournal().IsOpen()) return true;
  bool written = true;
  if (noted_ > Count()) noted_ = Count();
  while (noted_ < end && noted_ < Count()) written = Note(noted_, false) && written;
  return written;
}

bool TInstallActions::SyncJournal() {
  if (!Journaled || !RunJournal().IsOpen()) return true;
  const bool written = NoteUpTo(Count());
  return RunJournal().Sync() && written;
}

std::string TInstallActions::UniqueBackupName(const std::string& folder) {
  // Names come from the clock in hundredths of a second; a run that backs up many files within
  // one hundredth takes the next hundredths instead of waiting for them.
  return UniqueName(folder, "", "", true, [this] {
    const host::SystemTime now = host::LocalTime();
    LocalDateTime time{now.year,   now.month,  now.day,         now.hour,
                       now.minute, now.second, now.milliseconds};
    time.millisecond += 10 * static_cast<int>(backupStep_++ % kBackupStepCycle);
    return time;
  });
}

TInstallFile* TInstallActions::FindFile(std::string_view fileName) const {
  return static_cast<TInstallFile*>(FindFirstByKey(fileName, [](const TXMLObject& item) {
    return item.Class().InheritsFrom(TInstallFile::StaticClass());
  }));
}

void TInstallActions::ForceFolder(std::string_view path, bool log) {
  // The missing folders from the deepest up, then created from the top down.
  std::vector<std::string> missing;
  std::string folder = RemoveBackslash(path);
  while (folder.size() >= 3 && !host::DirectoryExists(folder)) {
    std::string parent = RemoveBackslash(FolderParent(folder));
    const bool lastOne = parent == folder;
    missing.push_back(std::move(folder));
    if (lastOne) break;
    folder = std::move(parent);
  }
  for (size_t i = missing.size(); i-- > 0;) {
    if (!log) {
      host::CreateDirectory(missing[i]);
      continue;
    }
    // Recorded before it is made; a folder that is not made takes its record back.
    AddAction<TInstallFolder>().Folder = missing[i];
    if (!Note(Count() - 1, false)) {
      Delete(Count() - 1);
      return;
    }
    if (!host::CreateDirectory(missing[i])) Delete(Count() - 1);
  }
}

void TInstallActions::ForceRegKey(std::string_view keyPath, bool log) {
  std::vector<std::string> missing;
  std::string key = RemoveBackslash(keyPath);
  while (!RegPathKeyExists(key)) {
    std::string parent = RegKeyParent(key);
    const bool lastOne = parent == key || key.empty();
    missing.push_back(std::move(key));
    if (lastOne) break;
    key = std::move(parent);
  }
  for (size_t i = missing.size(); i-- > 0;) {
    const RegPathParts parts = RegPathParse(missing[i]);
    // Recorded before the key is made: on Windows it exists from that moment on.
    if (log) {
      AddAction<TInstallRegKey>().Key = missing[i];
      WriteAhead(false);
    }
    if (!host::Registry::CreateKey(parts.root, parts.subKey) && log) Delete(Count() - 1);
  }
}

void TInstallActions::SchedulePending() {
  for (size_t i = 0; i < Count(); ++i) {
    auto* file = dynamic_cast<TInstallFile*>(&Items(i));
    if (file == nullptr || !file->ReplacePending) continue;
    if (!file->TmpFileName.empty()) {
      MoveOnRestart(file->TmpFileName, file->FileName());
    } else {
      DeleteOnRestart(file->FileName());
    }
  }
}

void TInstallActions::Rollback() {
  InstallActionServices services = CompleteServices(Services);
  // A journal still names the backups: a rollback that is itself interrupted is done again by the
  // next run, from the journal, and needs them.
  services.keepBackups = services.keepBackups || (Journaled && RunJournal().IsOpen());
  while (!Empty()) {
    const size_t last = Count() - 1;
    if (auto* action = dynamic_cast<TInstallAction*>(&Items(last))) action->Rollback(services);
    Delete(last);
  }
  noted_ = 0;
}

bool TInstallActions::WriteUninstallLog(TUninstallLog& log) const {
  const size_t failuresBefore = log.Failures();
  for (size_t i = 0; i < Count(); ++i) {
    const auto* action = dynamic_cast<const TInstallAction*>(&Items(i));
    if (action != nullptr && action->Log && !action->Existed) action->WriteUninstallEntry(log);
  }
  return log.Failures() == failuresBefore;
}

}  // namespace tessaly
