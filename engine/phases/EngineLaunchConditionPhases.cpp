/*
 * Runs the launch-condition check of engine/LaunchConditions.h on the run's MainDatabase, which
 * must already be loaded.
 */
#include "engine/phases/EngineLaunchConditionPhases.h"

#include "engine/LaunchConditions.h"
#include "engine/SetupRun.h"

namespace tessaly {

bool EngineLaunchConditionPhases::CheckLaunchConditions() {
  return tessaly::CheckLaunchConditions(*run_.MainDatabase);
}

}  // namespace tessaly
