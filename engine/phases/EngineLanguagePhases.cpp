#include "engine/phases/EngineLanguagePhases.h"

#include "engine/phases/PhaseSupport.h"

namespace tessaly {

namespace {

constexpr const char* kLanguages = "loading language files";

}  // namespace

void EngineLanguagePhases::BuildLanguageList() { PhaseUnavailable(kLanguages); }
void EngineLanguagePhases::ChooseStartLanguage() { PhaseUnavailable(kLanguages); }
std::string EngineLanguagePhases::GetMessage(int) { PhaseUnavailable(kLanguages); }

}  // namespace tessaly
