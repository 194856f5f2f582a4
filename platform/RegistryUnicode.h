// The machine's registry in Unicode: the wide registry functions, for the tools and for the ANSI view
// of Registry.h, which is built on these.
//
// Names are UTF-16; data is the stored bytes (UTF-16LE text with its terminating NUL unit(s) for the
// string types), so text that no ANSI code page holds survives. Roots, HKCR's merge and HKU's two
// users are as Registry.h describes. When no machine is open every call fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/Result.h"

namespace tessaly::host::RegistryW {

struct RawValue {
  uint32_t type = RegType::kNone;
  std::string data;
};

bool KeyExists(RootKey root, std::u16string_view subKey);
bool CreateKey(RootKey root, std::u16string_view subKey);
// Deletes a key without sub keys.
bool DeleteKey(RootKey root, std::u16string_view subKey);
// Deletes a key with everything below it (RegDeleteTree); a root key itself is refused.
bool DeleteTree(RootKey root, std::u16string_view subKey);

std::optional<RawValue> QueryValue(RootKey root, std::u16string_view subKey, std::u16string_view name);
// Sets a value of an existing key.
bool SetValue(RootKey root, std::u16string_view subKey, std::u16string_view name, uint32_t type,
              std::string_view data);
bool DeleteValue(RootKey root, std::u16string_view subKey, std::u16string_view name);

// Names in the registry's order; the default value is listed as "" when it is set.
std::vector<std::u16string> SubKeyNames(RootKey root, std::u16string_view subKey);
std::vector<std::u16string> ValueNames(RootKey root, std::u16string_view subKey);

// Whether writes under `root` can reach the disk; the failure names the registry file's problems.
Status Writable(RootKey root);
// The warnings of the registry files that reads under `root` consult (see WineRegistryFile::warnings).
std::vector<std::string> Warnings(RootKey root);
// Loads the machine's three registry files; the failure lists every problem found.
Status Check();
// Writes the changed registry files (see Registry::Flush), with the reason of a failure.
Status Flush();
// Forgets the changes not written yet (see Registry::DiscardUnsaved).
void DiscardUnsaved();

}  // namespace tessaly::host::RegistryW
