// Suspending an installation for a restart and continuing it afterwards.
//
// A run that must go on after Windows restarts saves the project database ("MainDB", root
// "xo2project") and the action log ("InstallActions", root "installactions") into the engine's
// temporary folder, keeps that folder, and registers a one-time command under the current user's
// RunOnce key. The command starts the restart program of the main package ("Resume.exe"), which
// starts the engine again with "/resume:" and the folder; that engine loads both files back.
//
// Everything here works on the run's project database and action log, which it is handed, and on
// gRun, on the main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "database/XOClasses.h"

namespace tessaly {

class TInstallActions;

inline constexpr char kResumeProgramName[] = "Resume.exe";
inline constexpr char kResumeValuePrefix[] = "xo";
inline constexpr char kRunKey[] = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
inline constexpr char kRunOnceKey[] = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";
// The switch after which the resume command carries the digest of the saved state, and which the
// restart program hands on to the engine with the folder.
inline constexpr char kStateDigestSwitch[] = "statedigest";

// The digest of the state saved in the folder (with its trailing backslash): HAVAL-256 of both
// files' bytes, a missing file counting as missing, as 64 hexadecimal digits; empty when a file is
// there but cannot be read. The resume command carries it, so that a state changed by anybody
// else between the suspension and the resume is refused.
std::string SavedStateDigest(std::string_view folder);

// Writes "MainDB" and, when that succeeded, "InstallActions" into TempDir; true when both were
// written.
bool SaveResumeState(TxoMainDatabase& database, TInstallActions& actions);
// Loads both files from TempDir into the existing database and action log, replacing their
// content; true only when both loaded with their own root element (compared without case) and,
// when gRun.context.ResumeStateDigest is set, their digest is that one (the bytes checked are the
// bytes loaded). A document that does not parse counts as missing.
bool LoadResumeState(TxoMainDatabase& database, TInstallActions& actions);
// Records where the run stands, saves the state (a failed save shows up when the resumed run cannot
// load it) and marks the resume as pending.
void SuspendForResume(TxoMainDatabase& database, TInstallActions& actions, TxoInstallState state,
                      const std::string& data);
// Schedules the postponed file replacements and, while a resume is pending, registers the resume
// command under RunOnce.
void WriteResumeCommand(TxoMainDatabase& database, TInstallActions& actions);

// The command line the RunOnce value holds: the restart program, the engine, the folder (without
// its trailing backslash) after "/resume:", the message the restart program shows and its title,
// and last the saved state's digest after "/statedigest:".
std::string ResumeCommandLine(std::string_view resumeProgram, std::string_view enginePath,
                              std::string_view tempDir, std::string_view message,
                              std::string_view title, std::string_view stateDigest);

// A value name "xo" + number that exists neither under Run nor under RunOnce; `draw` answers the
// next candidate (default: RegPathUniqueValueName under Run).
using ResumeNameDraw = std::function<std::string()>;
std::string ResumeValueName(const ResumeNameDraw& draw = {});

}  // namespace tessaly
