#include "install/Shortcuts.h"

#include <string>

#include "database/Variables.h"
#include "install/Actions.h"
#include "install/StepSupport.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "platform/WindowsConstants.h"
#include "support/FileCopy.h"
#include "support/FileNames.h"
#include "support/RunState.h"
#include "support/SetupLog.h"
#include "support/ShellLink.h"
#include "tessaly/plugin.h"

namespace tessaly {

namespace {

struct ExpandedShortcut {
  std::string name, cmdLine, arg, workDir, iconFile, description;
  std::string linkFile;  // the name with ".lnk"
};

ExpandedShortcut Expand(TxoPackage& package, const TxoShortcut& item) {
  ExpandedShortcut link{ExpandVars(&package, item.Name),     ExpandVars(&package, item.CmdLine),
                        ExpandVars(&package, item.Arg),      ExpandVars(&package, item.WorkDir),
                        ExpandVars(&package, item.IconFile), ExpandVars(&package, item.Description),
                        {}};
  link.linkFile = link.name + ".lnk";
  return link;
}

uint8_t ShowMode(TxoShowCmd show) {
  switch (show) {
    case TxoShowCmd::scMin: return TESSALY_SHOW_MINIMIZED;
    case TxoShowCmd::scMax: return TESSALY_SHOW_MAXIMIZED;
    default: return TESSALY_SHOW_NORMAL;
  }
}

TessalyShortcutItem RecordOf(const ExpandedShortcut& link, const TxoShortcut& item) {
  return {TextAddress(link.name),
          TextAddress(link.cmdLine),
          TextAddress(link.arg),
          TextAddress(link.workDir),
          ShowMode(item.ShowCmd),
          TextAddress(link.iconFile),
          item.Icon,
          item.Hotkey,
          TextAddress(link.description),
          item.Action == TxoAction::acRemove ? TESSALY_ITEM_REMOVE : TESSALY_ITEM_ADD};
}

bool CreateLink(TInstallActions& actions, const ExpandedShortcut& link, const TxoShortcut& item) {
  const bool log = !item.Flags.Has(TxoFlag::flDontLog);
  TrkShellLink shellLink;
  shellLink.Target = link.cmdLine;
  shellLink.Arguments = link.arg;
  shellLink.WorkingDirectory = link.workDir;
  shellLink.IconLocation = link.iconFile;
  shellLink.IconIndex = item.Icon;
  shellLink.Hotkey = static_cast<uint16_t>(item.Hotkey & 0xFFFF);
  shellLink.ShowCmd = ShowMode(item.ShowCmd);
  shellLink.Description = link.description;
  host::ClearLastError();
  if (!shellLink.Save(link.linkFile)) return false;
  TInstallShortcut& shortcut = actions.AddAction<TInstallShortcut>();
  shortcut.LinkFile = link.linkFile;
  shortcut.Log = log;
  return true;
}

}  // namespace

bool ApplyShortcuts(TInstallActions& actions, TxoPackage& package, TxoComponent& component) {
  for (size_t index = 0; index < component.Shortcuts.Count(); ++index) {
    const TxoShortcut& item = component.Shortcuts.Items(index);
    if (!ItemConditionHolds(item, [&] { return NamedItem("the shortcut", item.Name); })) continue;
    ExpandedShortcut link = Expand(package, item);
    if (item.Flags.Has(TxoFlag::flDontOverwrite) && host::FileExists(link.linkFile)) continue;
    TessalyShortcutItem record = RecordOf(link, item);
    if (PluginTakesItem(ItemStep::kShortcuts, &record)) continue;
    link = Expand(package, item);  // a plug-in may have changed the variables
    record = RecordOf(link, item);

    const bool add = item.Action != TxoAction::acRemove;
    // The folder is recorded before the link, so that rollback removes the link first and then
    // finds the folder empty.
    if (add) actions.ForceFolder(ExtractFilePath(link.linkFile), !item.Flags.Has(TxoFlag::flDontLog));
    bool untouchable = false;
    std::string backup;  // of the link that stood there, which the new one replaces
    if (actions.FindFile(link.linkFile) == nullptr) {
      TxoFlags flags = item.Flags;
      flags.Include(TxoFlag::flDontLog);
      // A link that could not be backed up stays as it is, so rollback has nothing to lose.
      host::ClearLastError();
      const TInstallFile& file = actions.AddFile(link.linkFile, flags, true);
      untouchable = file.BackupFailed;
      backup = file.BackupFileName;
    }
    if (!add) {
      if (!untouchable) host::DeleteFile(link.linkFile);
    } else if (untouchable || !CreateLink(actions, link, item)) {
      // The step goes on without the new link, and the run may succeed: the old one comes back
      // now, before its backup goes with the run.
      const std::string why = host::LastErrorText();
      if (!backup.empty() && !host::FileExists(link.linkFile)) {
        static_cast<void>(CopyFileAtomically(backup, link.linkFile, nullptr, nullptr));
      }
      const std::string text = "Error creating shortcut \"" + link.linkFile + "\".";
      {
        const ErrorReason reason(why);
        LogError(text);
      }
      host::MessageBox(gRun.ui.MsgBoxOwner, text, "Error",
                       gRun.ui.MsgBoxExtraFlags | host::MB_TASKMODAL | host::MB_ICONERROR);
    }
    ItemProcessed(ItemStep::kShortcuts, &record);
  }
  return true;
}

}  // namespace tessaly
