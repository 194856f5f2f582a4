// The steps that act on installed files after the file step: fonts and COM servers.
//
// On the host a font resource exists when its file is in place and its value is under the Fonts
// key, which is what Wine reads; WM_FONTCHANGE reaches the engine's own windows only.
#pragma once

#include <string>
#include <string_view>

#include "install/FileInstall.h"

namespace tessaly {

class TInstallActions;

// The Fonts key of the running Windows (9x or NT), with a trailing backslash.
std::string FontsKey();

// Every font the file step extracted, in log order: put in place and registered. False, after its
// message, at the first font that cannot be registered.
bool RegisterFonts(TxoMainDatabase& database, TInstallActions& actions,
                   const FileStepServices& services = {});
// Copies `copySource` to `target` (or beside it, or over the file a registered font of that name
// already uses) and registers it under `fontName`; recorded in `actions` for rollback and, with
// `log`, for the uninstall log.
bool InstallFont(TxoMainDatabase& database, TInstallActions& actions, const FileStepServices& services,
                 std::string fontName, std::string_view copySource, std::string target, bool log);

// Every installed COM server, in log order, registered. False, after its message, at the first one
// that cannot be.
bool RegisterServers(TInstallActions& actions, const FileStepServices& services = {});

}  // namespace tessaly
