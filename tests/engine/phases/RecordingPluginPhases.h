// A double of the plug-in host: broadcasts are logged by their event's name ("EV_START 0 all") and
// answered from the test.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/phases/PluginPhases.h"
#include "tests/engine/phases/PhaseRecorder.h"

namespace tessaly::test {

class RecordingPluginPhases final : public PluginPhases, RecordingDouble {
 public:
  using RecordingDouble::RecordingDouble;

  // Answers of broadcasts, by their log line; 0 when not set.
  std::map<std::string, intptr_t> answers;

  bool LoadPlugins(size_t packageIndex) override;
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2,
                     Delivery delivery) override;
  // `param1` is 0 or a text, as the status-text messages send it.
  intptr_t BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                           Delivery delivery) override;
  void UnloadAllPlugins() override;
};

}  // namespace tessaly::test
