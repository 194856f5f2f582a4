// The machine's registry as the engine sees it: the ANSI registry functions of Windows.
//
// The registry is loaded from the machine folder's three Wine files on first use, kept in memory and
// written back whole (see WineRegistry.h for the file format). This is the engine's view of it:
// keys by root and sub-key path, names without regard to case, string data in the machine's ANSI
// code page (converted to and from the UTF-16 that the files hold, as RegQueryValueExA and
// RegSetValueExA do), every other type's bytes as stored. Keys are not opened and kept: each call
// does one job, so there are no handles to leak.
//
// HKCR reads HKLM\Software\Classes with HKCU\Software\Classes over it, as Windows merges them (a
// value or sub key of the user's classes hides the machine's of the same name), and writes to HKLM.
// A registry file with problems (a malformed line, see WineRegistry.h) is read as far as it can be
// read, but never written: writes into it fail. RegistryUnicode.h tells why. HKU holds ".Default"
// and the current user's SID, "S-1-5-21-0-0-0-1000".
//
// Any thread may call these functions: each holds the machine's registry mutex for its whole job,
// so the installation's worker thread and the main thread never interleave inside the store. Other
// Tessaly processes writing the same machine are serialised by the machine's registry lock file
// and merged with on save (MachineRegistry.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::host {

enum class RootKey { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

// Registry value types (REG_*).
namespace RegType {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kSz = 1;
inline constexpr uint32_t kExpandSz = 2;
inline constexpr uint32_t kBinary = 3;
inline constexpr uint32_t kDword = 4;
inline constexpr uint32_t kDwordBigEndian = 5;
inline constexpr uint32_t kLink = 6;
inline constexpr uint32_t kMultiSz = 7;
inline constexpr uint32_t kQword = 11;
}  // namespace RegType

// REG_DWORD data: the value's four bytes, least significant first.
inline std::string RegDwordData(uint32_t value) {
  std::string data(4, '\0');
  for (size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return data;
}
// The value that REG_DWORD data holds; empty unless the data is four bytes.
inline std::optional<uint32_t> RegDwordValue(std::string_view data) {
  if (data.size() != 4) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(data[i]);
  return value;
}

// A value's type and data. For the string types (1, 2, 7) the data is ANSI text with its
// terminating zero byte(s), as RegQueryValueExA returns it; for other types the stored bytes.
struct RegValue {
  uint32_t type = RegType::kNone;
  std::string data;
};

// Registry calls answer as their Windows counterparts: false or empty on failure, no exceptions.
// Sub-key paths use "\" between keys; an empty path is the root key itself. A leading or doubled
// backslash is tolerated as Windows tolerates it.
namespace Registry {

bool KeyExists(RootKey root, std::string_view subKey);
// RegCreateKeyA: creates the key and every missing key above it; true when it exists afterwards.
bool CreateKey(RootKey root, std::string_view subKey);
// RegDeleteKeyA: deletes one key that has no sub keys (a key with sub keys is refused, as on NT).
bool DeleteKey(RootKey root, std::string_view subKey);

// RegQueryValueExA; an empty name is the key's default value.
std::optional<RegValue> QueryValue(RootKey root, std::string_view subKey, std::string_view name);
// RegSetValueExA on an existing key; false when the key does not exist.
bool SetValue(RootKey root, std::string_view subKey, std::string_view name, uint32_t type,
              std::string_view data);
bool DeleteValue(RootKey root, std::string_view subKey, std::string_view name);

// RegEnumKeyExA and RegEnumValueA: the names in enumeration order (the registry's sorted order).
// Empty when the key does not exist.
std::vector<std::string> SubKeyNames(RootKey root, std::string_view subKey);
std::vector<std::string> ValueNames(RootKey root, std::string_view subKey);

// Writes every changed registry file of the machine to disk, atomically. Called before another
// program starts, before a suspension for a restart and when the engine ends.
bool Flush();
// Forgets the changes that no Flush has written yet (where the registry keeps them in memory until
// then), so that a later Flush, the one at the end of the process included, does not write them.
void DiscardUnsaved();
// Run by Flush before it writes anything, so that a record the changes can be undone by (the run's
// journal) is on the disk before they are; a hook that answers false fails the flush. Null: none.
void SetBeforeFlush(bool (*hook)());

}  // namespace Registry

}  // namespace tessaly::host
