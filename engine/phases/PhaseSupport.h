// What the engine's phase implementations share: the run's project database and its packages.
#pragma once

#include <cstddef>

namespace tessaly {

class SetupRun;
class TxoMainDatabase;
class TxoPackage;

// The run's MainDatabase and its package `index`.
TxoMainDatabase& ProjectDatabase(SetupRun& run);
TxoPackage& ProjectPackage(SetupRun& run, size_t index);

}  // namespace tessaly
