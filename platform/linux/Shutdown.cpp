#include "platform/Shutdown.h"

#include <cstdio>
#include <string>

#include "platform/Machine.h"
#include "platform/Registry.h"

namespace tessaly::host {

namespace {

constexpr std::string_view kMachineKey = "Software\\Tessaly\\Machine";
constexpr std::string_view kPendingRestart = "PendingRestart";

std::string DwordBytes(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

bool ExitWindows(uint32_t flags) {
  if (!Registry::CreateKey(RootKey::kLocalMachine, kMachineKey) ||
      !Registry::SetValue(RootKey::kLocalMachine, kMachineKey, kPendingRestart, RegType::kDword,
                          DwordBytes(flags)) ||
      !Registry::Flush()) {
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
  if (!value || value->type != RegType::kDword || value->data.size() != 4) return std::nullopt;
  uint32_t flags = 0;
  for (int i = 3; i >= 0; --i) flags = (flags << 8) | static_cast<unsigned char>(value->data[i]);
  return flags;
}

bool ClearPendingRestart() {
  if (!PendingRestart()) return true;
  return Registry::DeleteValue(RootKey::kLocalMachine, kMachineKey, kPendingRestart) &&
         Registry::Flush();
}

}  // namespace tessaly::host
