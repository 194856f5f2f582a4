// The sequence's view of the launch conditions: whether the installation may start on this machine.
#pragma once

namespace tessaly {

class LaunchConditionPhases {
 public:
  // False when a condition failed (it has said why).
  virtual bool CheckLaunchConditions() = 0;

 protected:
  // Its implementations are held by value and never deleted through the interface.
  ~LaunchConditionPhases() = default;
};

}  // namespace tessaly
