#include "engine/phases/PhaseSupport.h"

#include "database/XOClasses.h"

namespace tessaly {

EPhaseUnavailable::EPhaseUnavailable(const std::string& what)
    : std::runtime_error("Setup cannot continue: " + what +
                         " is not part of this build of the engine yet.") {}

void PhaseUnavailable(const char* what) { throw EPhaseUnavailable(what); }

TxoMainDatabase& ProjectDatabase() {
  if (!MainDatabase) CreateDatabaseGlobals();
  return *MainDatabase;
}

TxoPackage& ProjectPackage(size_t index) { return ProjectDatabase().Packages.Items(index); }

}  // namespace tessaly
