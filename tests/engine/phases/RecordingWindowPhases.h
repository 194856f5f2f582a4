// A double of the window phases: the main window is created unless the test says otherwise; error
// boxes are logged with their text.
#pragma once

#include "engine/phases/WindowPhases.h"
#include "tests/engine/phases/PhaseRecorder.h"

namespace tessaly::test {

class RecordingWindowPhases final : public WindowPhases, RecordingDouble {
 public:
  using RecordingDouble::RecordingDouble;

  bool CreateMainWindow() override;
  void DestroyMainWindow() override;
  void ErrorBox(const std::string& text) override;
  void ErrorBoxCaption(const std::string& caption, const std::string& text) override;
};

}  // namespace tessaly::test
