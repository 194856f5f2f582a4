#include "platform/MachineLock.h"

#include <string>
#include <utility>

#include "platform/Codepage.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// On Windows the lock is a named mutex: every process of the session sees it, and the system
// hands it on (as abandoned) when its holder ends in any way, so a lock never outlives its process.
namespace tessaly::host {

namespace {

// The name as hexadecimal digits of its upper-case form: any text makes a valid object name, and
// names that differ only in case share their lock.
std::string MutexName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string mutex = "Tessaly.Lock.";
  for (const char c : AnsiUpper(name)) {
    mutex += kHex[static_cast<unsigned char>(c) >> 4];
    mutex += kHex[static_cast<unsigned char>(c) & 15];
  }
  return mutex;
}

HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

}  // namespace

std::optional<MachineLock> MachineLock::Take(std::string_view name, uint32_t waitMilliseconds) {
  if (name.empty() || name.size() > 100) return std::nullopt;
  std::string mutexName = MutexName(name);
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName.c_str());
  if (mutex == nullptr) return std::nullopt;
  const DWORD waited = WaitForSingleObject(mutex, waitMilliseconds);
  // An abandoned mutex belonged to a process that ended without letting go: it is ours now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return std::nullopt;
  }
  return MachineLock(static_cast<int>(reinterpret_cast<intptr_t>(mutex)), std::move(mutexName));
}

MachineLock::~MachineLock() { Release(); }

void MachineLock::Release() {
  if (fd_ < 0) return;
  const HANDLE mutex = AsHandle(std::exchange(fd_, -1));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

}  // namespace tessaly::host
