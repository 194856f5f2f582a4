// The main installation sequence: the installer's script.
//
// The fixed order in which the engine verifies and unpacks the main package, loads the project
// database, picks a language, loads the plug-ins, checks the launch conditions, lets the plug-ins
// show their dialogs, reduces the database to the selected components and their packages,
// prepares those packages, runs the installation, and finishes: rollback of a failed run, the
// finish event, the restart request, the release of everything the run built. Every phase is a
// call through SequencePhases; this unit decides which answers stop the run and which messages the
// user sees. gRun.flags.AbortRequested, set by plug-ins between phases, is tested after each
// broadcast.
#pragma once

#include "engine/CommandLine.h"
#include "engine/SequencePhases.h"

namespace tessaly {

// Runs the sequence once; true when the installation completed (or was suspended for a restart
// with its resume command registered). The finishing steps run in every case; an exception raised
// by a phase (parser, decryption, expansion errors) passes on after them.
bool RunMainSequence(const SequencePhases& phases, const CommandLine& commandLine);

}  // namespace tessaly
