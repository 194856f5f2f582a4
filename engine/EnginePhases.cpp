#include "engine/EnginePhases.h"

#include <utility>

namespace tessaly {

EnginePhases::EnginePhases(CommandLine commandLine) : commandLine_(std::move(commandLine)) {}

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
