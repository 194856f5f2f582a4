// A fresh run state (support/RunState.h) for as long as the object lives: the state a process has
// before its run, on construction and again on destruction, so that no test sees what the one
// before it left in gRun. A member of the fixture, declared before what reads the run state.
#pragma once

#include "support/RunState.h"

namespace tessaly::test {

class FreshRunState {
 public:
  FreshRunState() { ResetRunState(); }
  ~FreshRunState() { ResetRunState(); }
  FreshRunState(const FreshRunState&) = delete;
  FreshRunState& operator=(const FreshRunState&) = delete;
};

}  // namespace tessaly::test
