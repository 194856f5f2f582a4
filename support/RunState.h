// The run's shared state: what the engine, its windows, the plug-in host, the installation and the
// languages read and change during one run of the setup program.
//
// It lives below every subsystem so that each one may include it without reaching up into the
// engine. There is one instance, `gRun`, grouped by who sets what:
//   gRun.context   what the process is and holds: paths, the engine's instance, window and icon,
//                  the exit code
//   gRun.flags     the switches that plug-ins, the worker thread and the end-session handling
//                  change between the sequence's phases (AbortRequested is checked after each)
//   gRun.ui        how the engine's own message boxes look
//   gRun.language  the languages the project offers
// Strings are ANSI text; folder paths carry a trailing backslash. Only the flags are read by the
// installation's worker thread while the main thread sets them, so only they are atomic; everything
// else belongs to the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Handles.h"

namespace tessaly {

// A flag one thread may read while another sets it. Unlike std::atomic<bool> it can be copied, so
// that a whole group of flags is reset by assigning a fresh one.
class SharedFlag {
 public:
  constexpr SharedFlag() noexcept = default;
  SharedFlag(const SharedFlag& other) noexcept : value_(other.value_.load()) {}
  SharedFlag& operator=(const SharedFlag& other) noexcept {
    value_.store(other.value_.load());
    return *this;
  }
  SharedFlag& operator=(bool value) noexcept {
    value_.store(value);
    return *this;
  }
  operator bool() const noexcept { return value_.load(); }

 private:
  std::atomic<bool> value_{false};
};

struct RunContext {
  std::string ExePath;                  // full path of the running engine (argument 0)
  std::string TempDir;                  // the engine's temporary working folder
  std::string ResumeStateDigest;        // the digest the resume command gave for the saved state
  host::ModuleHandle EngineInstance = 0;  // instance handle for resources, windows and images
  host::WindowHandle MainWindow = 0;    // the hidden main window
  host::IconHandle MainIcon = 0;        // the icon resource "MAINICON"
  std::string SavedCurrentDir;          // the current directory at start, restored at the end
  // The process exit code. A failed run turns 0 into -1 (the exit status 255); a code someone
  // else set before stays.
  int ExitCode = 0;
};

struct RunFlags {
  SharedFlag ResumeMode;        // started with the resume switch (until its phase is re-entered)
  SharedFlag RepairMode;        // started with the repair switch
  SharedFlag AbortRequested;    // the installation was aborted
  SharedFlag ResumePending;     // the state is saved for a resume after a restart
  SharedFlag ShutdownStarted;   // Windows announced log-off or shut-down meanwhile
  SharedFlag StopWaiting;       // the wait for a started program ends at once
  SharedFlag RollbackDisabled;  // the variable "DisableRollback"
  SharedFlag RebootAtExit;      // restart Windows when the engine ends successfully
};

struct UiSettings {
  std::string AppTitle;            // caption of message boxes once a language is chosen
  uint32_t MsgBoxExtraFlags = 0;   // style bits added to every message box
  host::WindowHandle MsgBoxOwner = 0;  // default owner of message boxes
};

struct LanguageState {
  std::vector<std::string> LanguageList;  // "ID=Name", one entry per language
};

struct RunState {
  RunContext context;
  RunFlags flags;
  UiSettings ui;
  LanguageState language;
};

// Constant-initialised: valid before any other object of the process is constructed. GCC checks
// that; clang 14 cannot evaluate libstdc++'s std::string constructor at compile time, so there
// (the fuzz build) it is only initialised as early as the compiler chooses.
#if defined(__clang__)
inline RunState gRun;
#else
inline constinit RunState gRun;
#endif

// Everything back to the state of a process that has not started its run: for tests, which run
// many engines in one process. Not while a worker thread runs.
inline void ResetRunState() { gRun = RunState(); }

}  // namespace tessaly
