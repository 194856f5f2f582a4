/* Compiled for 32-bit x86 by the tests: the plug-in records keep their documented layout. */
#include "platform/Abi.h"

TESSALY_ABI_PACK_BEGIN
typedef struct {
  uint32_t recordVersion;
  uint32_t engineVersion;
  uint32_t pluginNumber;
  char configFile[261];
  tessaly_address_t registerMessage;
  tessaly_address_t sendCommand;
  tessaly_address_t sendCommandByName;
} StartupRecord;

typedef struct {
  uint32_t recordVersion;
  uint32_t reserved1;
  int32_t requiredEngine;
  char id[261];
  char reserved2[261];
  uint8_t mustBeZero;
  char reserved3[4623];
  tessaly_address_t eventHandler;
} PluginInfo;
TESSALY_ABI_PACK_END

TESSALY_ABI_FIRST_FIELD(StartupRecord, recordVersion);
TESSALY_ABI_FIELD_AFTER(StartupRecord, recordVersion, engineVersion, 4);
TESSALY_ABI_FIELD_AFTER(StartupRecord, engineVersion, pluginNumber, 8);
TESSALY_ABI_FIELD_AFTER(StartupRecord, pluginNumber, configFile, 12);
TESSALY_ABI_FIELD_AFTER(StartupRecord, configFile, registerMessage, 273);
TESSALY_ABI_FIELD_AFTER(StartupRecord, registerMessage, sendCommand, 277);
TESSALY_ABI_FIELD_AFTER(StartupRecord, sendCommand, sendCommandByName, 281);
TESSALY_ABI_SIZE(StartupRecord, 285);

TESSALY_ABI_FIELD_AFTER(PluginInfo, id, reserved2, 273);
TESSALY_ABI_FIELD_AFTER(PluginInfo, reserved2, mustBeZero, 534);
TESSALY_ABI_FIELD_AFTER(PluginInfo, reserved3, eventHandler, 5158);
TESSALY_ABI_SIZE(PluginInfo, 5162);

/* The calling convention is part of the type on 32-bit x86. */
typedef int32_t(TESSALY_CALL* EventHandler)(uint32_t, const char*, tessaly_param_t, tessaly_param_t);
TESSALY_ABI_STATIC_ASSERT(sizeof(tessaly_param_t) == 4, "parameters are 32-bit on 32-bit builds");
