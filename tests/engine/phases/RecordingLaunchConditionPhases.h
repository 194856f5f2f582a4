// A double of the launch conditions: they hold unless the test says otherwise.
#pragma once

#include "engine/phases/LaunchConditionPhases.h"
#include "tests/engine/phases/PhaseRecorder.h"

namespace tessaly::test {

class RecordingLaunchConditionPhases final : public LaunchConditionPhases, RecordingDouble {
 public:
  using RecordingDouble::RecordingDouble;

  bool CheckLaunchConditions() override { return Answer("CheckLaunchConditions"); }
};

}  // namespace tessaly::test
