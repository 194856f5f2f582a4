/*
 * Each language phase is forwarded to the lang/ function of the same name on the run's
 * MainDatabase, so the database must be loaded before any call.
 */
#include "engine/phases/EngineLanguagePhases.h"

#include "engine/SetupRun.h"
#include "lang/Languages.h"

namespace tessaly {

void EngineLanguagePhases::BuildLanguageList() { tessaly::BuildLanguageList(*run_.MainDatabase); }

void EngineLanguagePhases::ChooseStartLanguage() {
  tessaly::ChooseStartLanguage(*run_.MainDatabase);
}

std::string EngineLanguagePhases::GetMessage(int number) {
  return tessaly::GetMessage(*run_.MainDatabase, number);
}

}  // namespace tessaly
