#include "install/IniStep.h"

#include <stdexcept>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "install/Actions.h"
#include "install/StepSupport.h"
#include "install/UninstallLog.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Path.h"
#include "support/IniFile.h"
#include "support/RegIni.h"
#include "support/SetupLog.h"

namespace tessaly {

namespace {

struct IniItem {
  std::string file;
  std::string section;
  std::string key;
  std::string value;
};

IniItem Expand(TXMLObject& scope, const TxoIni& item) {
  return {ExpandVars(&scope, item.IniFile), ExpandVars(&scope, item.Section),
          ExpandVars(&scope, item.Param), ExpandVars(&scope, item.Value)};
}

TessalyIniItem RecordOf(const IniItem& texts, const TxoIni& item) {
  return {TextAddress(texts.file), TextAddress(texts.section), TextAddress(texts.key),
          TextAddress(texts.value), static_cast<int32_t>(item.Action)};
}

// The file that the INI functions open for a name: a name without a folder lies in the Windows
// folder. The backup and the log entries name that file, whatever the spelling of the item.
std::string FullIniPath(std::string_view file) {
  return file.empty() ? std::string() : host::FullPathName(TrkIniFile::ResolveFileName(file));
}

bool IsUninstallLogFile(const std::string& fullPath, const TUninstallLog& uninstallLog) {
  const std::string& log = uninstallLog.Path();
  return !log.empty() && host::AnsiSameText(fullPath, FullIniPath(log));
}

// Stands for "no such entry" in a read: a value read from a file never holds a line end.
constexpr std::string_view kMissing = "\r";

enum class Outcome { kDone, kLeft, kFailed };

Outcome Add(const IniItem& texts, const TxoIni& item, TInstallActions& actions,
            const TUninstallLog& uninstallLog) {
  const std::string file = FullIniPath(texts.file);
  const std::string present = IniReadString(file, texts.section, texts.key, kMissing);
  const bool existed = present != kMissing;
  if (existed && item.Flags.Has(TxoFlag::flDontOverwrite)) return Outcome::kLeft;
  if (file.empty() || !IsIniEntry(texts.section, texts.key, texts.value)) {
    ShowStepError(actions, IniErrorMessage(texts.file));
    return Outcome::kFailed;
  }
  const TInstallFile* backup = actions.FindFile(file);
  host::ClearLastError();
  if (!backup) backup = &actions.AddFile(file, item.Flags, false);
  if (backup->BackupFailed) {  // a change rollback could not undo
    const ErrorReason reason(host::LastErrorText());
    ShowStepError(actions, IniErrorMessage(texts.file));
    return Outcome::kFailed;
  }
  // The uninstaller reads its own log; an entry of it must never ask for its own removal.
  const bool log = !item.Flags.Has(TxoFlag::flDontLog) && !IsUninstallLogFile(file, uninstallLog);
  if (!IniWriteString(file, texts.section, texts.key, texts.value)) {
    ShowStepError(actions, IniErrorMessage(texts.file));
    return Outcome::kFailed;
  }
  TInstallIni& action = actions.AddAction<TInstallIni>();
  action.Log = log;
  action.IniFile = backup->FileName();  // one spelling per file in the uninstall log
  action.Section = texts.section;
  action.Param = texts.key;
  action.OldValue = existed ? present : std::string();
  return Outcome::kDone;
}

// The file is backed up as for an addition, so that rollback also brings a removed entry back.
void Remove(const IniItem& texts, const TxoIni& item, TInstallActions& actions) {
  const std::string file = FullIniPath(texts.file);
  if (host::FileExists(file) && !actions.FindFile(file)) actions.AddFile(file, item.Flags, false);
  IniDeleteKey(file, texts.section, texts.key);
}

bool ApplyItems(TXMLObject& scope, const TxoComponent& component, TInstallActions& actions,
                const TUninstallLog& log) {
  for (const TxoIni& item : component.IniFiles) {
    const bool holds = ItemConditionHolds(item, [&] {
      return NamedItem("the INI entry", item.Param) + " of \"" + item.IniFile + "\"";
    });
    if (!holds) continue;
    IniItem texts = Expand(scope, item);
    TessalyIniItem record = RecordOf(texts, item);
    if (PluginTakesItem(ItemStep::kIni, &record)) continue;
    // A plug-in may have changed variables while it handled the event.
    texts = Expand(scope, item);
    record = RecordOf(texts, item);
    if (item.Action == TxoAction::acRemove) {
      Remove(texts, item, actions);
    } else {
      const Outcome outcome = Add(texts, item, actions, log);
      if (outcome == Outcome::kFailed) return false;
      if (outcome == Outcome::kLeft) continue;
    }
    ItemProcessed(ItemStep::kIni, &record);
  }
  return true;
}

}  // namespace

std::string IniErrorMessage(std::string_view file) {
  std::string message = "Error changing ini-file \"";
  message.append(file).append("\".");
  return message;
}

bool IsIniEntry(std::string_view section, std::string_view key, std::string_view value) {
  constexpr std::string_view kLineEnds = std::string_view("\r\n\0", 3);
  const auto holdsLineEnd = [&](std::string_view text) {
    return text.find_first_of(kLineEnds) != std::string_view::npos;
  };
  return !key.empty() && key.find('=') == std::string_view::npos && key[0] != ';' &&
         key[0] != '[' && !holdsLineEnd(section) && !holdsLineEnd(key) && !holdsLineEnd(value);
}

bool ApplyIniFiles(TXMLObject& scope, const TxoComponent& component, TInstallActions& actions,
                   const TUninstallLog& log) {
  bool applied = false;
  try {
    applied = ApplyItems(scope, component, actions, log);
  } catch (...) {
    actions.SyncJournal();
    IniFlushAll();
    throw;
  }
  std::vector<std::string> unwritten;
  // The journal holds the files' records before the files change.
  host::ClearLastError();
  if (!actions.SyncJournal() || !IniFlushAll(&unwritten)) {
    const ErrorReason reason(host::LastErrorText());
    // A change that never reached its file failed as surely as a refused one.
    if (applied) ShowStepError(actions, IniErrorMessage(unwritten.empty() ? "" : unwritten.front()));
    return false;
  }
  return applied;
}

}  // namespace tessaly
