/*
 * The run's MainDatabase is dereferenced without a check, so every caller needs it loaded.
 */
#include "engine/phases/PhaseSupport.h"

#include "database/XOClasses.h"
#include "engine/SetupRun.h"

namespace tessaly {

TxoMainDatabase& ProjectDatabase(SetupRun& run) { return *run.MainDatabase; }

TxoPackage& ProjectPackage(SetupRun& run, size_t index) {
  return ProjectDatabase(run).Packages.Items(index);
}

}  // namespace tessaly
