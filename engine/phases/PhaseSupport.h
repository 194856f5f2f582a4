// What the engine's phase implementations share: the error of a phase this build cannot perform,
// and the run's project database and its packages.
//
// A phase whose subsystem is not part of this build raises EPhaseUnavailable with a sentence that
// names what is missing; RunEngine shows it in an error box and the run ends with exit status 255.
// No phase pretends to succeed.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace tessaly {

class SetupRun;
class TxoMainDatabase;
class TxoPackage;

// A phase of the installation that this build of the engine cannot perform.
class EPhaseUnavailable : public std::runtime_error {
 public:
  // `what`: the missing work, such as "verifying installation packages".
  explicit EPhaseUnavailable(const std::string& what);
};

[[noreturn]] void PhaseUnavailable(const char* what);

// The run's MainDatabase and its package `index`.
TxoMainDatabase& ProjectDatabase(SetupRun& run);
TxoPackage& ProjectPackage(SetupRun& run, size_t index);

}  // namespace tessaly
