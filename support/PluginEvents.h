// How the subsystems below the plug-in host reach the plug-ins: the package search, the launch
// conditions, the installation steps' item events and version conflicts. The plug-in host installs
// itself here when it starts; until then, and in tools that load no plug-ins, every event reaches
// nobody and answers 0.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

#include "platform/Abi.h"

namespace tessaly {

// The message by which another thread asks the main thread for a plug-in broadcast: sent to the
// engine's main window with wParam pointing to a BroadcastRequest and lParam 0, so that plug-in
// handlers always run on the main thread. The window's answer is the broadcast's result.
inline constexpr uint32_t kBroadcastMessage = 22801;

// A plug-in broadcast requested from another thread: the arguments of the broadcast. The sender
// owns the record; it lives until SendMessage returns.
struct BroadcastRequest {
  uint32_t excluded;  // number of the plug-in that does not get the message (0: none)
  uint32_t number;    // message number
  tessaly_param_t param1;
  tessaly_param_t param2;
  uint8_t toAll;      // non-zero: every plug-in gets it; zero: up to the first non-zero answer
};
TESSALY_ABI_FIRST_FIELD(BroadcastRequest, excluded);
TESSALY_ABI_FIELD_AFTER(BroadcastRequest, excluded, number, 4);
TESSALY_ABI_FIELD_AFTER(BroadcastRequest, number, param1, 8);
TESSALY_ABI_FIELD_AFTER(BroadcastRequest, param1, param2, 12);
TESSALY_ABI_FIELD_AFTER(BroadcastRequest, param2, toAll, 16);
TESSALY_ABI_SIZE(BroadcastRequest, 20);

// The message by which another thread asks the main thread to call a plug-in's function (the
// plug-in's EV_CALCFUNCTION for an expression the thread evaluates): sent to the engine's main
// window with wParam pointing to a CalcFunctionRequest and lParam 0. The main thread fills in the
// answer, or the failure the call raised, which the sender raises in its own evaluation.
inline constexpr uint32_t kCalcFunctionMessage = 22804;

// One plug-in function call handed to the main thread; the sender owns it until SendMessage
// returns. Engine-internal: it never reaches a plug-in.
struct CalcFunctionRequest {
  void* plugin = nullptr;  // the plug-in that registered the function
  intptr_t record = 0;     // the TessalyCalcRecord of the call
  intptr_t result = 0;
  std::exception_ptr failure;
};

class PluginEvents {
 public:
  // `toAll` false: the plug-ins in load order until one answers non-zero. The result is the last
  // answer, 0 when no plug-in was called. Any thread may call; handlers run on the main thread.
  virtual intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool toAll) = 0;
  // The same for a message known by name; the name is registered when new.
  virtual intptr_t BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                                   bool toAll) = 0;

 protected:
  // Installed by reference and never deleted through the interface.
  ~PluginEvents() = default;
};

PluginEvents& CurrentPluginEvents();
// Installs `events` (not owned; it must outlive its installation); null restores the silent default.
void SetPluginEvents(PluginEvents* events);

}  // namespace tessaly
