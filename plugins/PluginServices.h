// The services through which plug-ins steer the engine: the three entry points whose addresses
// each plug-in receives with EV_SETSTARTUPINFO, and the commands behind them.
//
// The sender names itself by its plug-in number; commands about the sender (its package's
// variables, its configuration, its functions) answer 0 for a number no loaded plug-in has.
// Numbers that are no command of the engine's but have a name are the plug-ins' own messages:
// they go to every other plug-in (`toAll` set) or to the others until one answers.
//
// The services run on the caller's thread, holding the run's lock (support/RunLock.h), so that a
// plug-in's own thread never works beside the installation's worker. A failure inside one (an expression or expansion
// error) cannot unwind through the plug-in's frames: the service answers 0 and the failure is
// raised when the plug-in's event handler returns to the engine (TPluginHost::DeferFailure).
#pragma once

#include <cstdint>

#include "tessaly/plugin.h"

namespace tessaly {

class TPluginHost;

uint32_t TESSALY_CALL PluginRegisterMessage(uint32_t plugin, const char* name);
tessaly_param_t TESSALY_CALL PluginSendCommand(uint32_t plugin, uint32_t command,
                                               tessaly_param_t param1, tessaly_param_t param2,
                                               uint32_t toAll);
tessaly_param_t TESSALY_CALL PluginSendCommandByName(uint32_t plugin, const char* name,
                                                     tessaly_param_t param1,
                                                     tessaly_param_t param2, uint32_t toAll);

// One command on `host`, as SendCommand performs it; failures pass as exceptions.
intptr_t RunPluginCommand(TPluginHost& host, uint32_t plugin, uint32_t command, intptr_t param1,
                          intptr_t param2, uint32_t toAll);

}  // namespace tessaly
