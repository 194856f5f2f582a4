// What the main installation sequence asks of the rest of the engine.
//
// The sequence (MainSequence.h) owns the order of the installation: which phase comes next, which
// answers stop the run, which messages appear, and how the run is finished. Every phase itself
// belongs to another subsystem and is reached through that subsystem's own interface in phases/,
// one method per call the sequence makes. The engine's implementations are the Engine...Phases
// classes beside them, gathered by EnginePhases; the sequence's tests use recording doubles that
// share one log. The run's flags (gRun.flags: AbortRequested, ResumeMode, ...) are not phases: the
// sequence reads them directly, because plug-ins change them between phases.
#pragma once

#include <cstdint>

#include "engine/phases/DatabasePhases.h"
#include "engine/phases/InstallationPhases.h"
#include "engine/phases/LanguagePhases.h"
#include "engine/phases/LaunchConditionPhases.h"
#include "engine/phases/PackagePhases.h"
#include "engine/phases/PluginPhases.h"
#include "engine/phases/ProcessPhases.h"
#include "engine/phases/ResumePhases.h"
#include "engine/phases/WindowPhases.h"

namespace tessaly {

// Plug-in events sent by the sequence, with their numbers.
namespace SequenceEvent {
inline constexpr uint32_t kStart = 4;               // EV_START
inline constexpr uint32_t kFinish = 5;              // EV_FINISH
inline constexpr uint32_t kShowDialogs = 6;         // EV_SHOWDIALOGS
inline constexpr uint32_t kBeforeInstall = 8;       // EV_BEFOREINSTALL
inline constexpr uint32_t kAfterInstall = 9;        // EV_AFTERINSTALL
inline constexpr uint32_t kBeforeProcessItems = 10; // EV_BEFOREPROCESSITEMS
inline constexpr uint32_t kAfterProcessItems = 11;  // EV_AFTERPROCESSITEMS
inline constexpr uint32_t kQueryReboot = 22;        // EV_QUERYREBOOT
}  // namespace SequenceEvent

// The step code of the program runs (6) in the high word of the item events' first parameter.
inline constexpr intptr_t kProgramRunsStep = intptr_t{6} << 16;

// The phases of one run, one interface per subsystem that carries them out.
struct SequencePhases {
  ProcessPhases& process;
  WindowPhases& windows;
  DatabasePhases& database;
  PackagePhases& packages;
  LanguagePhases& languages;
  PluginPhases& plugins;
  LaunchConditionPhases& launchConditions;
  InstallationPhases& installation;
  ResumePhases& resume;
};

}  // namespace tessaly
