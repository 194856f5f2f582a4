// The doubles of every subsystem's phases over one recorder, so that the sequence's calls form one
// log in the order it made them, and the set of interfaces the sequence takes.
#pragma once

#include "engine/SequencePhases.h"
#include "tests/engine/phases/PhaseRecorder.h"
#include "tests/engine/phases/RecordingDatabasePhases.h"
#include "tests/engine/phases/RecordingInstallationPhases.h"
#include "tests/engine/phases/RecordingLanguagePhases.h"
#include "tests/engine/phases/RecordingLaunchConditionPhases.h"
#include "tests/engine/phases/RecordingPackagePhases.h"
#include "tests/engine/phases/RecordingPluginPhases.h"
#include "tests/engine/phases/RecordingProcessPhases.h"
#include "tests/engine/phases/RecordingResumePhases.h"
#include "tests/engine/phases/RecordingWindowPhases.h"

namespace tessaly::test {

struct RecordingPhases : PhaseRecorder {
  RecordingPhases() = default;
  // The doubles write to this object's recorder.
  RecordingPhases(const RecordingPhases&) = delete;
  RecordingPhases& operator=(const RecordingPhases&) = delete;

  SequencePhases All() {
    return {.process = process,
            .windows = windows,
            .database = database,
            .packages = packages,
            .languages = languages,
            .plugins = plugins,
            .launchConditions = launchConditions,
            .installation = installation,
            .resume = resume};
  }

  RecordingProcessPhases process{*this};
  RecordingWindowPhases windows{*this};
  RecordingPackagePhases packages{*this};
  RecordingDatabasePhases database{*this, packages};
  RecordingLanguagePhases languages{*this};
  RecordingPluginPhases plugins{*this};
  RecordingLaunchConditionPhases launchConditions{*this};
  RecordingInstallationPhases installation{*this};
  RecordingResumePhases resume{*this};
};

}  // namespace tessaly::test
