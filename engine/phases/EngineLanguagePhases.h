// The engine's language phases. Language files are not part of this build yet: each phase says so.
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
