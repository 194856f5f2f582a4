/*
 * CreateMainWindow answers from the recorder's results. Both error box forms log under "ErrorBox",
 * the captioned one as caption|text.
 */
#include "tests/engine/phases/RecordingWindowPhases.h"

namespace tessaly::test {

bool RecordingWindowPhases::CreateMainWindow() { return Answer("CreateMainWindow"); }
void RecordingWindowPhases::DestroyMainWindow() { Record("DestroyMainWindow"); }
void RecordingWindowPhases::ErrorBox(const std::string& text) { Record("ErrorBox " + text); }
void RecordingWindowPhases::ErrorBoxCaption(const std::string& caption, const std::string& text) {
  Record("ErrorBox " + caption + "|" + text);
}

}  // namespace tessaly::test
