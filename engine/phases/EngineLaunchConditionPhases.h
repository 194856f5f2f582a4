// The engine's launch-condition phase (engine/LaunchConditions.h).
#pragma once

#include "engine/phases/LaunchConditionPhases.h"

namespace tessaly {

class EngineLaunchConditionPhases final : public LaunchConditionPhases {
 public:
  bool CheckLaunchConditions() override;
};

}  // namespace tessaly
