/*
 * Only the two list phases are logged. GetMessage logs nothing and builds its text from the
 * number, so 5 gives "message 5".
 */
#include "tests/engine/phases/RecordingLanguagePhases.h"

namespace tessaly::test {

void RecordingLanguagePhases::BuildLanguageList() { Record("BuildLanguageList"); }
void RecordingLanguagePhases::ChooseStartLanguage() { Record("ChooseStartLanguage"); }
std::string RecordingLanguagePhases::GetMessage(int number) {
  return "message " + std::to_string(number);
}

}  // namespace tessaly::test
