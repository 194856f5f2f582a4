/*
 * Records a requested restart as the DWORD value PendingRestart under the machine key instead of
 * restarting, and tells the user how to restart; the other functions read or clear that record.
 */
#include "platform/Shutdown.h"

#include <cstdio>
#include <string>

#include "platform/Machine.h"
#include "platform/Registry.h"

namespace tessaly::host {

namespace {

constexpr std::string_view kMachineKey = "Software\\Tessaly\\Machine";
constexpr std::string_view kPendingRestart = "PendingRestart";

}  // namespace

bool ExitWindows(uint32_t flags) {
  if (!Registry::CreateKey(RootKey::kLocalMachine, kMachineKey) ||
      !Registry::SetValue(RootKey::kLocalMachine, kMachineKey, kPendingRestart, RegType::kDword,
                          RegDwordData(flags)) ||
      !Registry::Flush()) {
    // Any failed registry step returns false before the message is printed, so the message appears
    // only after the value is flushed.
    return false;
  }
  std::fprintf(stderr,
               "The machine %s must restart to complete the installation; run "
               "\"tessaly machine restart\" with this machine to restart it.\n",
               MachineFolder().c_str());
  return true;
}

std::optional<uint32_t> PendingRestart() {
  const auto value = Registry::QueryValue(RootKey::kLocalMachine, kMachineKey, kPendingRestart);
  if (!value || value->type != RegType::kDword) return std::nullopt;
  return RegDwordValue(value->data);
}

bool ClearPendingRestart() {
  // With nothing recorded there is nothing to delete, so it succeeds without touching the
  // registry.
  if (!PendingRestart()) return true;
  return Registry::DeleteValue(RootKey::kLocalMachine, kMachineKey, kPendingRestart) &&
         Registry::Flush();
}

}  // namespace tessaly::host
