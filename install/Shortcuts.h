// The shortcut step: the shell links (".lnk" files) a component creates or removes.
//
// Each link file is recorded as a file action that is never entered in the uninstall log's file
// list: rollback restores a link that was there before, or removes the new one. Created links are
// recorded as shortcuts, which the uninstall log lists. The plug-ins see each item as a
// TessalyShortcutItem.
#pragma once

#include "database/XOClasses.h"

namespace tessaly {

class TInstallActions;


// The shortcuts of `component` (an item of `package`) whose condition holds, in list order, recorded
// in `actions`. A link that cannot be saved is reported and the step goes on: it never fails.
bool ApplyShortcuts(TInstallActions& actions, TxoPackage& package, TxoComponent& component);

}  // namespace tessaly
