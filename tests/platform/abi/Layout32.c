/* Compiled for 32-bit x86 by the tests: the public plug-in header alone, whose records check their
 * documented offsets and sizes as it is compiled. */
#include "tessaly/plugin.h"

TESSALY_ABI_SIZE(TessalyPluginInfo, 5162);
TESSALY_ABI_SIZE(TessalyStartupInfo, 285);
TESSALY_ABI_SIZE(TessalyRegistryItem, 20);
TESSALY_ABI_SIZE(TessalyIniItem, 20);
TESSALY_ABI_SIZE(TessalyShortcutItem, 40);
TESSALY_ABI_SIZE(TessalyProgramRunItem, 24);
