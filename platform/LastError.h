// Why the host refused: the text of the error that the calling thread's last failing host call
// left behind, in the host's own words ("Permission denied"). For the installation log, which tells
// the reason of every failure; the texts users see in boxes stay the engine's own.
#pragma once

#include <string>

namespace tessaly::host {

// The text of the calling thread's last error (errno on Linux, GetLastError() on Windows); empty
// when none is recorded. A later host call may leave another one: read it right after the call
// that failed, or clear it first with ClearLastError() before the calls whose failure it explains.
std::string LastErrorText();
void ClearLastError();

}  // namespace tessaly::host
