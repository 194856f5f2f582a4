/*
 * Every call lands in the log before the test's hook runs; an answer is true for any line missing
 * from results.
 */
#include "tests/engine/phases/PhaseRecorder.h"

namespace tessaly::test {

void PhaseRecorder::Record(const std::string& line) {
  log.push_back(line);
  if (onCall) onCall(line);
}

bool PhaseRecorder::Answer(const std::string& line) {
  Record(line);
  const auto found = results.find(line);
  return found == results.end() || found->second;
}

}  // namespace tessaly::test
