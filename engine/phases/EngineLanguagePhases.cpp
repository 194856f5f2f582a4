#include "engine/phases/EngineLanguagePhases.h"

#include "lang/Languages.h"

namespace tessaly {

void EngineLanguagePhases::BuildLanguageList() { tessaly::BuildLanguageList(); }
void EngineLanguagePhases::ChooseStartLanguage() { tessaly::ChooseStartLanguage(); }
std::string EngineLanguagePhases::GetMessage(int number) { return tessaly::GetMessage(number); }

}  // namespace tessaly
