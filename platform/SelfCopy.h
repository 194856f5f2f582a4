// A program that removes its own file, as an uninstaller does.
//
// Windows keeps a running program's file open, so neither the file nor its folder can be removed
// while it runs. There the program hands its work to a copy of itself in a fresh temporary folder:
// the original starts the copy with the same arguments and ends; the copy waits for the original
// to end and then does the work, the original's file included. The copy's own file is left to the
// system's next restart (MoveFileEx), as Windows uninstallers leave theirs. Linux removes a
// running program's file like any other, so there the program simply carries on.
#pragma once

#include <string>
#include <string_view>

namespace tessaly::host {

enum class Handover {
  kCarryOn,  // do the work here
  kEndNow,   // a copy took the work over: end at once, with success
};

// Hands over when the running program lies in `folder` (a Windows path) and is not such a copy
// itself. `programPath` is the running program's Windows path; in the copy it becomes the
// original's, which is the file the work removes. kCarryOn also when no copy can be made or
// started, so that the work still runs, only unable to remove the program's file.
Handover HandOverToTemporaryCopy(std::string_view folder, std::string& programPath);

}  // namespace tessaly::host
