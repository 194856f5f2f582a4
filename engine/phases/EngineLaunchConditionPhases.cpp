#include "engine/phases/EngineLaunchConditionPhases.h"

#include "engine/phases/PhaseSupport.h"

namespace tessaly {

bool EngineLaunchConditionPhases::CheckLaunchConditions() {
  PhaseUnavailable("checking the launch conditions");
}

}  // namespace tessaly
