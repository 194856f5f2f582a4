// The engine's language phases: the language list, the start language and the messages of the
// language files (lang/Languages.h).
#pragma once

#include "engine/phases/LanguagePhases.h"

namespace tessaly {

class EngineLanguagePhases final : public LanguagePhases {
 public:
  void BuildLanguageList() override;
  void ChooseStartLanguage() override;
  std::string GetMessage(int number) override;
};

}  // namespace tessaly
