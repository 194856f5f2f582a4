// Failures on demand, for tests that walk every point of a run where the disk can fail or the
// process can die. The environment variable TESSALY_FAULT="KIND:N" makes the N-th host operation of
// that kind in the process fail as the disk would:
//   write:N    a write of file data (host files, atomic replacements)
//   rename:N   an atomic replacement's rename into place
//   sync:N     a flush of file data to the disk
//   regsave:N  the saving of one registry file
//   killwrite:N  the process ends by SIGKILL at the N-th write instead
// and "kill:N" makes the unpacker end the process in the middle of the N-th file it writes (after
// its first block). When a fault is injected, one line "tessaly: injected fault KIND:N" goes to
// the standard error first, so that a test knows the point was reached. Without the variable each
// check costs one load and one comparison.
#pragma once

namespace tessaly::host {

enum class FaultKind { kWrite, kRename, kSync, kRegistrySave };

// Counts one operation of the kind; true when it is to fail. A "killwrite" fault ends the process
// here when the operation is a write.
bool FaultDue(FaultKind kind);

}  // namespace tessaly::host
