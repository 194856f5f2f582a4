/*
 * Turns on the engine's process-wide switches by plain assignments, with no condition or order
 * among them.
 */
#include "engine/StartupSettings.h"

#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "support/IniFile.h"

namespace tessaly {

void ApplyEngineStartupSettings() {
  KeepValueSpaces = true;
  ConditionsEnabled = true;
  TrkIniFile::SetDefaultUnquote(false);
}

}  // namespace tessaly
