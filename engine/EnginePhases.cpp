/*
 * Builds the engine's phase objects for one run; Phases() gathers them into a SequencePhases for
 * the sequence.
 */
#include "engine/EnginePhases.h"

#include <utility>

namespace tessaly {

// commandLine_ is declared first, so database_ and process_ read the stored command line, not the
// moved-from parameter.
EnginePhases::EnginePhases(SetupRun& run, CommandLine commandLine)
    : commandLine_(std::move(commandLine)),
      windows_(run),
      database_(run, commandLine_),
      packages_(run),
      languages_(run),
      plugins_(run),
      launchConditions_(run),
      installation_(run),
      resume_(run) {}

SequencePhases EnginePhases::Phases() {
  return {.process = process_,
          .windows = windows_,
          .database = database_,
          .packages = packages_,
          .languages = languages_,
          .plugins = plugins_,
          .launchConditions = launchConditions_,
          .installation = installation_,
          .resume = resume_};
}

}  // namespace tessaly
