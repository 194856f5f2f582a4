// The INI step: one component's INI entries added or removed. The first change of a file backs the
// whole file up (once per run), so that rollback restores it as it was; each added entry is
// recorded for the uninstall log, except those written into the uninstall log itself. The plug-ins
// see each item as a TessalyIniItem.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

class TInstallActions;
class TUninstallLog;
class TXMLObject;
class TxoComponent;

// Format("Error changing ini-file \"%s\".", file)
std::string IniErrorMessage(std::string_view file);

// Whether section, key and value can stand in an INI file as one entry of that section and key: no
// line end or NUL anywhere, and a key that is not empty (an empty key erases the whole section),
// holds no "=" and does not start with ";" or "[". (Blanks at the ends of a value are trimmed when
// the file is read again, as Windows trims them.)
bool IsIniEntry(std::string_view section, std::string_view key, std::string_view value);

// The component's INI items in list order, their texts expanded in `scope` (the component's
// package); entries written into the run's uninstall log (`log`) are not recorded for it. Items
// whose condition fails are passed over. The cached INI files are written out at
// the end, also when the step stops. False, after IniErrorMessage, when an entry cannot be written
// (or a file cannot be written out): the run must stop, and the files changed so far are backed
// up in `actions` for rollback. Expansion errors propagate as EVariableError, after the files are
// written out.
bool ApplyIniFiles(TXMLObject& scope, const TxoComponent& component, TInstallActions& actions,
                   const TUninstallLog& log);

}  // namespace tessaly
