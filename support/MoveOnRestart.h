// Replacing and deleting files at the next restart of Windows.
//
// Windows NT records the operations in the registry (MoveFileExA with MOVEFILE_DELAY_UNTIL_REBOOT);
// Windows 95/98/Me reads them from the "[Rename]" section of "wininit.ini" in the Windows folder,
// in short (8.3) paths, and a RunOnce command gives a long target name back after the restart.
#pragma once

#include <string_view>

namespace tessaly {

// Replaces `target` by `source` at the next restart (an empty target deletes the source). Both
// paths are made absolute; nothing happens, and the answer is false, when the source does not
// exist.
bool MoveOnRestart(std::string_view source, std::string_view target);
// MoveOnRestart(path, empty): deletes the file at the next restart.
bool DeleteOnRestart(std::string_view path);

}  // namespace tessaly
