#include "support/SetupLog.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Threading.h"

namespace tessaly {

namespace {

struct OpenLog {
  host::File file;
  std::string path;
};

host::Mutex& LogLock() {
  static host::Mutex lock;
  return lock;
}

// Guarded by LogLock; `active` lets the callers of a run without a log pass without the lock.
std::unique_ptr<OpenLog>& TheLog() {
  static std::unique_ptr<OpenLog> log;
  return log;
}
std::atomic<bool> active{false};

// The reason of the failure being reported (ErrorReason); guarded by LogLock.
std::string& TheReason() {
  static std::string reason;
  return reason;
}

// The log's lines are texts of the engine: CR and LF inside them become blanks, so that one entry
// stays one line.
void Write(std::string_view kind, std::string_view text) {
  if (!active.load(std::memory_order_acquire)) return;
  const host::SystemTime now = host::LocalTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u.%03u ", unsigned{now.hour}, unsigned{now.minute},
                unsigned{now.second}, unsigned{now.milliseconds});
  std::string line(stamp);
  line += kind;
  line += ": ";
  std::lock_guard guard(LogLock());
  const std::string& reason = kind == "error" ? TheReason() : std::string();
  if (!reason.empty() && !text.empty() && text.back() == '.') text.remove_suffix(1);
  for (char ch : text) line += (ch == '\r' || ch == '\n') ? ' ' : ch;
  if (!reason.empty()) {
    line += ": ";
    for (char ch : reason) line += (ch == '\r' || ch == '\n') ? ' ' : ch;
  }
  line += "\r\n";
  std::unique_ptr<OpenLog>& log = TheLog();
  if (!log) return;
  // A log that cannot be written any more is dropped; the run goes on without it.
  if (!log->file.Write(line.data(), line.size()) || !log->file.Flush()) {
    log.reset();
    active.store(false, std::memory_order_release);
  }
}

}  // namespace

bool OpenSetupLog(std::string_view path) {
  std::lock_guard guard(LogLock());
  std::unique_ptr<OpenLog>& log = TheLog();
  if (log && log->path == path) return true;
  log.reset();
  active.store(false, std::memory_order_release);
  if (path.empty()) return false;
  std::optional<host::File> file =
      host::File::Open(path, host::File::Access::kWrite, host::File::Disposition::kCreateAlways);
  if (!file) return false;
  log = std::make_unique<OpenLog>(OpenLog{std::move(*file), std::string(path)});
  active.store(true, std::memory_order_release);
  return true;
}

std::string SetupLogPath() {
  std::lock_guard guard(LogLock());
  return TheLog() ? TheLog()->path : std::string();
}

void CloseSetupLog() {
  std::lock_guard guard(LogLock());
  TheLog().reset();
  active.store(false, std::memory_order_release);
}

bool SetupLogOpen() { return active.load(std::memory_order_acquire); }

void LogPhase(std::string_view name) { Write("phase", name); }

void LogItem(std::string_view what, std::string_view decision) {
  if (!SetupLogOpen()) return;
  std::string text(what);
  text += ": ";
  text += decision;
  Write("item", text);
}

void LogError(std::string_view text) { Write("error", text); }

void LogNote(std::string_view text) { Write("note", text); }

ErrorReason::ErrorReason(std::string reason) {
  std::lock_guard guard(LogLock());
  previous_ = std::exchange(TheReason(), std::move(reason));
}

ErrorReason::~ErrorReason() {
  std::lock_guard guard(LogLock());
  TheReason() = std::move(previous_);
}

}  // namespace tessaly
