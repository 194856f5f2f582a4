// The installation log: a text file that a run writes as it goes, for whoever has to find out what
// an installation or an uninstallation did and why it failed.
//
// It is opened by the switch "/log:FILE" (a Windows path, or a host path on the Linux build) or by
// the project variable "SetupLog"; without either nothing is written. Each line starts with the
// time; a line is written and flushed at once, so a run that dies still leaves everything up to its
// last step. Lines:
//   HH:MM:SS.mmm phase: NAME               a step of the run begins
//   HH:MM:SS.mmm item: WHAT: DECISION      an install item and what became of it, and why
//   HH:MM:SS.mmm error: TEXT: REASON       every error the run reports, with the reason the system
//                                          gave when it has one
//   HH:MM:SS.mmm note: TEXT                anything else worth knowing (switches, variables set)
// Any thread may write; lines never interleave. Line ends are CR LF, as the engine's texts.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

inline constexpr std::string_view kSetupLogVariable = "SetupLog";

// Starts the log in the file `path` (created, or emptied when it exists); false when it cannot be
// written. A log already open is closed first. Opening the same file again keeps writing to it.
bool OpenSetupLog(std::string_view path);
// The file the open log writes; empty while none is open.
std::string SetupLogPath();
void CloseSetupLog();
bool SetupLogOpen();

void LogPhase(std::string_view name);
void LogItem(std::string_view what, std::string_view decision);
void LogError(std::string_view text);
void LogNote(std::string_view text);

// While it lives, the error lines carry `reason` after their text, without the text's full stop:
// "Cannot install "data\app.dll": Permission denied". The box the user sees keeps the message alone.
// An empty reason adds nothing. For the one failure being reported: made just before its message.
class ErrorReason {
 public:
  explicit ErrorReason(std::string reason);
  ~ErrorReason();
  ErrorReason(const ErrorReason&) = delete;
  ErrorReason& operator=(const ErrorReason&) = delete;

 private:
  std::string previous_;
};

}  // namespace tessaly
