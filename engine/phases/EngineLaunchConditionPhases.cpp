#include "engine/phases/EngineLaunchConditionPhases.h"

#include "engine/LaunchConditions.h"

namespace tessaly {

bool EngineLaunchConditionPhases::CheckLaunchConditions() { return tessaly::CheckLaunchConditions(); }

}  // namespace tessaly
