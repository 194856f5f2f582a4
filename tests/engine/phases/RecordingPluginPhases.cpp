/*
 * Turns plug-in broadcasts into log lines made of the event name, the first parameter and the
 * delivery. Answers come from the test's answers map, with 0 when a line is unset. Loading
 * plug-ins answers from the recorder's results; unloading is only logged.
 */
#include "tests/engine/phases/RecordingPluginPhases.h"

#include "engine/SequencePhases.h"

namespace tessaly::test {

namespace {

std::string EventName(uint32_t event) {
  switch (event) {
    case SequenceEvent::kStart: return "EV_START";
    case SequenceEvent::kFinish: return "EV_FINISH";
    case SequenceEvent::kShowDialogs: return "EV_SHOWDIALOGS";
    case SequenceEvent::kBeforeInstall: return "EV_BEFOREINSTALL";
    case SequenceEvent::kAfterInstall: return "EV_AFTERINSTALL";
    case SequenceEvent::kBeforeProcessItems: return "EV_BEFOREPROCESSITEMS";
    case SequenceEvent::kAfterProcessItems: return "EV_AFTERPROCESSITEMS";
    case SequenceEvent::kQueryReboot: return "EV_QUERYREBOOT";
    // Event numbers not listed fall back to their decimal value, so 99 logs as "EV_99".
    default: return "EV_" + std::to_string(event);
  }
}

std::string DeliveryName(Delivery delivery) {
  return delivery == Delivery::kToAll ? "all" : "first";
}

}  // namespace

bool RecordingPluginPhases::LoadPlugins(size_t packageIndex) {
  return Answer("LoadPlugins " + std::to_string(packageIndex));
}
// param2 is not part of the line, so calls differing only there share a log line and an answer.
intptr_t RecordingPluginPhases::Broadcast(uint32_t event, intptr_t param1, intptr_t /*param2*/,
                                          Delivery delivery) {
  const std::string line =
      EventName(event) + " " + std::to_string(param1) + " " + DeliveryName(delivery);
  Record(line);
  const auto found = answers.find(line);
  return found == answers.end() ? 0 : found->second;
}
intptr_t RecordingPluginPhases::BroadcastByName(std::string_view name, intptr_t param1,
                                                intptr_t param2, Delivery delivery) {
  std::string line(name);
  // A nonzero param1 is read as a zero-terminated text and logged in quotes, while 0 logs as a
  // bare 0. Unlike Broadcast, this never looks at answers and returns 0.
  line += param1 == 0 ? std::string(" 0")
                      : " \"" + std::string(reinterpret_cast<const char*>(param1)) + "\"";
  line += " " + std::to_string(param2) + " " + DeliveryName(delivery);
  Record(line);
  return 0;
}
void RecordingPluginPhases::UnloadAllPlugins() { Record("UnloadAllPlugins"); }

}  // namespace tessaly::test
