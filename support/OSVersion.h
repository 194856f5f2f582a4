// The Windows version record: which Windows the engine runs on, detected once at start.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SystemInfo.h"

namespace tessaly {

// Kinds of Windows, in the order the engine has always numbered them.
enum TOSKind : uint8_t {
  osWin32s = 0,
  osWin95 = 1,
  osWin98 = 2,
  osWinNT = 3,
  osWin2000 = 4,
  osWinMe = 5,
  osWinXP = 6,
};

struct TOSVersion {
  uint8_t Kind = osWin32s;   // a TOSKind
  int32_t Major = 0;
  int32_t Minor = 0;
  std::string VersionText;   // "4.10", "5.01", "4.0", "5.0"
  int32_t Build = 0;         // on Windows 95/98/Me only the low 16 bits
  std::string ServicePack;   // the system's service-pack text, possibly empty
  std::string Name;          // "Windows XP 5.01.2600 Service Pack 3"
};

// The record for what GetVersionExA reports; the rules are those of the engine's own detection,
// including the kinds it gives to later systems (Vista counts as 2000, 7 as XP).
TOSVersion OSVersionFromInfo(const host::VersionInfo& info);
// Detects the running Windows from the open machine (host::GetVersionEx).
TOSVersion GetOSVersion();
// The process's record: detected at the first call (the engine's start, once the machine is open)
// and never changed afterwards.
const TOSVersion& OSVersion();

}  // namespace tessaly
