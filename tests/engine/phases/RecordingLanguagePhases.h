// A double of the language phases: every message reads "message N".
#pragma once

#include "engine/phases/LanguagePhases.h"
#include "tests/engine/phases/PhaseRecorder.h"

namespace tessaly::test {

class RecordingLanguagePhases final : public LanguagePhases, RecordingDouble {
 public:
  using RecordingDouble::RecordingDouble;

  void BuildLanguageList() override;
  void ChooseStartLanguage() override;
  std::string GetMessage(int number) override;
};

}  // namespace tessaly::test
