/*
 * Turns a MessageBoxA style into the buttons its box shows and the answer the box gives when
 * nobody chooses. MessageBoxDefaultAnswer works from MessageBoxButtons' list.
 */
#include "platform/MessageBox.h"

#include "platform/WindowsConstants.h"

// The buttons of a box as every host names them; how a box is shown and answered is the host's.
namespace tessaly::host {

namespace {

constexpr MessageBoxButton kOk{IDOK, "ok", "OK"};
constexpr MessageBoxButton kCancel{IDCANCEL, "cancel", "Cancel"};
constexpr MessageBoxButton kAbort{IDABORT, "abort", "Abort"};
constexpr MessageBoxButton kRetry{IDRETRY, "retry", "Retry"};
constexpr MessageBoxButton kIgnore{IDIGNORE, "ignore", "Ignore"};
constexpr MessageBoxButton kYes{IDYES, "yes", "Yes"};
constexpr MessageBoxButton kNo{IDNO, "no", "No"};
constexpr MessageBoxButton kTryAgain{IDTRYAGAIN, "tryagain", "Try Again"};
constexpr MessageBoxButton kContinue{IDCONTINUE, "continue", "Continue"};

}  // namespace

std::vector<MessageBoxButton> MessageBoxButtons(uint32_t style) {
  // Only the type bits count. MB_OK and any unlisted type fall to the default case, which is the
  // OK button alone.
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {kOk, kCancel};
    case MB_ABORTRETRYIGNORE: return {kAbort, kRetry, kIgnore};
    case MB_YESNOCANCEL: return {kYes, kNo, kCancel};
    case MB_YESNO: return {kYes, kNo};
    case MB_RETRYCANCEL: return {kRetry, kCancel};
    case MB_CANCELTRYCONTINUE: return {kCancel, kTryAgain, kContinue};
    default: return {kOk};
  }
}

int MessageBoxDefaultAnswer(uint32_t style) {
  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(style);
  // The default-button bits become an index: MB_YESNO | MB_DEFBUTTON2 gives index 1, IDNO.
  // MB_DEFBUTTON3 on a two-button box gives index 2, which is out of range, so the answer is the
  // first button, IDYES.
  const size_t index = (style & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index].id : buttons.front().id;
}

}  // namespace tessaly::host
