#include "support/ServerRegistration.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Abi.h"
#include "platform/Codepage.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "support/FileByteSource.h"
#include "support/FileNames.h"

namespace tessaly {

namespace {

struct Registration {
  std::string_view exportName;  // "DllRegisterServer"
  std::string_view switchText;  // " /REGSERVER"
};

constexpr Registration kRegister = {"DllRegisterServer", " /REGSERVER"};
constexpr Registration kUnregister = {"DllUnregisterServer", " /UNREGSERVER"};

using ServerEntry = int32_t(TESSALY_CALL*)();

enum class ModuleKind { kNone, kWindows, kHost };

// A Windows module by the probe of its header, or a host shared object by its ELF signature.
ModuleKind Probe(ByteSource& source) {
  if (IsWin32Module(source)) return ModuleKind::kWindows;
  char signature[4];
  if (source.ReadAt(0, signature, sizeof signature) && std::memcmp(signature, "\x7f" "ELF", 4) == 0) {
    return ModuleKind::kHost;
  }
  return ModuleKind::kNone;
}

bool IsProgram(std::string_view file) { return host::AnsiSameText(ExtractFileExt(file), ".exe"); }

// The export called in a load of its own; success unless it answers a failure code.
bool CallEntry(std::string_view file, std::string_view exportName) {
  const auto module = host::Module::Load(file);
  if (!module) return false;
  const auto entry = module->Function<ServerEntry>(exportName);
  return entry != nullptr && entry() >= 0;
}

// WinExec of the program with the switch, hidden; success when it started. The path is quoted so
// that a program below a folder with blanks in its name starts at all.
bool RunProgramWithSwitch(std::string_view file, std::string_view switchText) {
  const std::string commandLine = "\"" + std::string(file) + "\"" + std::string(switchText);
  return host::Process::Start(commandLine, "").has_value();
}

bool RegisterModule(std::string_view file, const Registration& how) {
  bool hasExport = false;
  if (const auto module = host::Module::Load(file)) {
    hasExport = module->Symbol(how.exportName) != nullptr;
  } else if (!IsProgram(file)) {
    return false;
  }
  if (hasExport && CallEntry(file, how.exportName)) return true;
  return IsProgram(file) && RunProgramWithSwitch(file, how.switchText);
}

bool Register(std::string_view file, const Registration& how) {
  const auto source = FileByteSource::Open(file);
  if (!source) return false;
  const ModuleKind kind = Probe(*source);
  // Type libraries are not registrable on the host, so only the module step can succeed.
  return kind != ModuleKind::kNone && RegisterModule(file, how);
}

}  // namespace

bool RegisterServer(std::string_view file) { return Register(file, kRegister); }
bool UnregisterServer(std::string_view file) { return Register(file, kUnregister); }

}  // namespace tessaly
