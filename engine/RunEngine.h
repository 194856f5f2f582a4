// The engine's run at process level: the run mode from the command line, the temporary working
// folder, the main sequence, the clean-up, the restart request and the exit code.
#pragma once

#include <string>

#include "engine/CommandLine.h"
#include "engine/SequencePhases.h"

namespace tessaly {

// The error when the machine's registry files cannot be written at the end of the run.
inline constexpr char kRegistryNotSaved[] = "The changes to the registry cannot be saved.";

// The system's temporary folder with a trailing backslash. When it is the current directory, the
// engine works in the Windows folder's "Temp\" on Windows 95/98/Me and in "C:\Temp\" on NT.
std::string GetTempFolder();

// Puts back the runs that ended without cleaning up (killed, or their machine lost power): the
// journal in each abandoned work folder under GetTempFolder() is rolled back, and the folder
// removed; a folder with a saved state waits for its resume. Every fresh run does it first; the
// installation run does it again once it holds its application's lock, so that a run of the
// application killed while this one waited for it is put back before this run's changes, and never
// over them later.
void RecoverAbandonedRuns(const std::string& exePath);

// The process's whole work; the answer is gRun.context.ExitCode. In resume mode TempDir is the
// folder named by the resume switch and the saved state is loaded from it, when its digest is the
// one the "statedigest:" switch gives (otherwise nothing is done and the folder stays as it is); the
// resumed run goes on with the folder's journal, and the saved files go; otherwise a fresh folder
// is made under GetTempFolder() with the three sub-folders of the database. Afterwards the folder is
// deleted unless a resume is pending, and Windows is restarted when the run succeeded and asked for
// it. A resume folder is deleted only when it is the engine's own: it holds a saved state file, or
// it is empty; anything else named by the switch is left as it is. A run whose registry changes
// cannot be written to the machine's files fails.
int RunEngine(const SequencePhases& phases, const CommandLine& commandLine);

}  // namespace tessaly
