// The engine's launch-condition phase. Launch conditions are not part of this build yet.
#pragma once

#include "engine/phases/LaunchConditionPhases.h"

namespace tessaly {

class EngineLaunchConditionPhases final : public LaunchConditionPhases {
 public:
  bool CheckLaunchConditions() override;
};

}  // namespace tessaly
