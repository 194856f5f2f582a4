// Plug-ins as a test sees them: every event sent to them is recorded (a text parameter as its
// text), and they answer what the test says. Installed as the process's PluginEvents for as long
// as the object lives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/PluginEvents.h"

namespace tessaly::test {

class PluginEventsDouble final : public PluginEvents {
 public:
  struct Sent {
    uint32_t event = 0;
    std::string text;  // param1 read as a zero-terminated text, for the events that carry one
    bool toAll = false;
    bool operator==(const Sent&) const = default;
  };

  // `textEvents`: the events whose first parameter is a text.
  explicit PluginEventsDouble(std::vector<uint32_t> textEvents = {})
      : textEvents_(std::move(textEvents)) {
    SetPluginEvents(this);
  }
  ~PluginEventsDouble() { SetPluginEvents(nullptr); }
  PluginEventsDouble(const PluginEventsDouble&) = delete;
  PluginEventsDouble& operator=(const PluginEventsDouble&) = delete;

  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t, bool toAll) override {
    Sent sent{event, {}, toAll};
    for (uint32_t textEvent : textEvents_) {
      if (textEvent == event && param1 != 0) sent.text = reinterpret_cast<const char*>(param1);
    }
    sent_.push_back(sent);
    const auto answer = answers_.find(event);
    return answer == answers_.end() ? 0 : answer->second;
  }
  intptr_t BroadcastByName(std::string_view, intptr_t, intptr_t, bool) override { return 0; }

  void Answer(uint32_t event, intptr_t answer) { answers_[event] = answer; }
  const std::vector<Sent>& sent() const { return sent_; }

 private:
  std::vector<uint32_t> textEvents_;
  std::map<uint32_t, intptr_t> answers_;
  std::vector<Sent> sent_;
};

}  // namespace tessaly::test
