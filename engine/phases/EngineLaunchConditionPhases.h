// The engine's launch-condition phase (engine/LaunchConditions.h).
#pragma once

#include "engine/phases/LaunchConditionPhases.h"

namespace tessaly {

class SetupRun;

// Keeps only a reference to the run, so the run must outlive this object; the check dereferences
// its MainDatabase when called.
class EngineLaunchConditionPhases final : public LaunchConditionPhases {
 public:
  explicit EngineLaunchConditionPhases(SetupRun& run) : run_(run) {}

  bool CheckLaunchConditions() override;

 private:
  SetupRun& run_;
};

}  // namespace tessaly
