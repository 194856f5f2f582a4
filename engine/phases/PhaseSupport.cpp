#include "engine/phases/PhaseSupport.h"

#include "database/XOClasses.h"
#include "engine/SetupRun.h"

namespace tessaly {

EPhaseUnavailable::EPhaseUnavailable(const std::string& what)
    : std::runtime_error("Setup cannot continue: " + what +
                         " is not part of this build of the engine yet.") {}

void PhaseUnavailable(const char* what) { throw EPhaseUnavailable(what); }

TxoMainDatabase& ProjectDatabase(SetupRun& run) { return *run.MainDatabase; }

TxoPackage& ProjectPackage(SetupRun& run, size_t index) {
  return ProjectDatabase(run).Packages.Items(index);
}

}  // namespace tessaly
