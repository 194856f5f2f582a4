// The engine's language phases: the language list, the start language and the messages of the
// language files (lang/Languages.h).
#pragma once

#include "engine/phases/LanguagePhases.h"

namespace tessaly {

class SetupRun;

class EngineLanguagePhases final : public LanguagePhases {
 public:
  explicit EngineLanguagePhases(SetupRun& run) : run_(run) {}

  void BuildLanguageList() override;
  void ChooseStartLanguage() override;
  std::string GetMessage(int number) override;

 private:
  SetupRun& run_;
};

}  // namespace tessaly
