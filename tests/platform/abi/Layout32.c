/* Compiled for 32-bit x86 by the tests: the public plug-in header alone, whose records check their
 * documented offsets and sizes as it is compiled. */
#include "tessaly/plugin.h"

TESSALY_ABI_SIZE(TessalyPluginInfo, 5162);
TESSALY_ABI_SIZE(TessalyStartupInfo, 285);
