// The sequence's view of the launch conditions: whether the installation may start on this machine.
#pragma once

namespace tessaly {

class LaunchConditionPhases {
 public:
  virtual ~LaunchConditionPhases() = default;

  // False when a condition failed (it has said why).
  virtual bool CheckLaunchConditions() = 0;
};

}  // namespace tessaly
