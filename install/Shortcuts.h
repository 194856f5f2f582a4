// The shortcut step: the shell links (".lnk" files) a component creates or removes.
//
// Each link file is recorded as a file action that is never entered in the uninstall log's file
// list: rollback restores a link that was there before, or removes the new one. Created links are
// recorded as shortcuts, which the uninstall log lists.
#pragma once

#include <cstdint>

#include "database/XOClasses.h"

namespace tessaly {

class TInstallActions;

// The record a shortcut's item events hand to the plug-ins; the field order is the plug-ins'.
struct TShortcutRecord {
  const char* Name;
  const char* CmdLine;
  const char* Arg;
  const char* WorkDir;
  int32_t ShowMode;  // 1 minimised, 2 maximised, otherwise 0
  const char* IconFile;
  int32_t IconIndex;
  int32_t Hotkey;
  const char* Description;
  int32_t Action;  // 0 add, 1 remove
};

// The shortcuts of `component` (an item of `package`) whose condition holds, in list order, recorded
// in `actions`. A link that cannot be saved is reported and the step goes on: it never fails.
bool ApplyShortcuts(TInstallActions& actions, TxoPackage& package, TxoComponent& component);

}  // namespace tessaly
