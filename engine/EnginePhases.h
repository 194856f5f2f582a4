// The engine's own phases: one implementation per subsystem (phases/Engine...Phases), owned
// together for one run and handed to the sequence as SequencePhases. They work on the objects of
// the run they are given (SetupRun). The finishing steps only ask for what exists: an action log or
// plug-ins that were never built hold nothing to undo or unload.
#pragma once

#include "engine/CommandLine.h"
#include "engine/SequencePhases.h"
#include "engine/phases/EngineDatabasePhases.h"
#include "engine/phases/EngineInstallationPhases.h"
#include "engine/phases/EngineLanguagePhases.h"
#include "engine/phases/EngineLaunchConditionPhases.h"
#include "engine/phases/EnginePackagePhases.h"
#include "engine/phases/EnginePluginPhases.h"
#include "engine/phases/EngineProcessPhases.h"
#include "engine/phases/EngineResumePhases.h"
#include "engine/phases/EngineWindowPhases.h"
#include "engine/phases/PhaseSupport.h"

namespace tessaly {

class SetupRun;

class EnginePhases {
 public:
  // The engine's command line; its argument 0 is the running engine as a Windows path.
  EnginePhases(SetupRun& run, CommandLine commandLine);
  // The phases refer to the command line held here.
  EnginePhases(const EnginePhases&) = delete;
  EnginePhases& operator=(const EnginePhases&) = delete;

  SequencePhases Phases();

 private:
  CommandLine commandLine_;
  EngineProcessPhases process_{commandLine_};
  EngineWindowPhases windows_;
  EngineDatabasePhases database_;
  EnginePackagePhases packages_;
  EngineLanguagePhases languages_;
  EnginePluginPhases plugins_;
  EngineLaunchConditionPhases launchConditions_;
  EngineInstallationPhases installation_;
  EngineResumePhases resume_;
};

}  // namespace tessaly
