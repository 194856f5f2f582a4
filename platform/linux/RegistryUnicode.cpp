/*
 * Maps Windows registry calls on predefined roots onto the open machine's Wine registry files.
 * Each call takes the current registry, turns the root and sub key into locations in those files,
 * and acts there. Reads try every location in turn, so HKCR sees the user's classes before the
 * machine's, while writes go to a single location. HKU holds just .Default and the current user's
 * SID, each backed by its own file. Enumerations merge sorted name lists without duplicates, and
 * without an open machine each call fails, returns empty or does nothing.
 */
#include "platform/RegistryUnicode.h"

#include <algorithm>

#include "platform/MachineRegistry.h"

namespace tessaly::host::RegistryW {

namespace {

constexpr std::u16string_view kClasses = u"Software\\Classes";

// A key's place in one of the machine's files.
struct Location {
  // Selects which of the machine's files holds the key.
  Hive hive;
  // The path is relative to the file's root, and an empty path is that root.
  std::u16string path;
};

std::u16string JoinPath(std::u16string_view parent, std::u16string_view child) {
  std::u16string path(parent);
  if (!child.empty()) {
    path += u'\\';
    path += child;
  }
  return path;
}

// Uses the same comparison MergeNames sorts by.
bool SameName(std::u16string_view a, std::u16string_view b) { return WineCompareNames(a, b) == 0; }

// HKU's sub keys are the two users' files; the rest of the path is inside the file.
std::optional<Location> UserLocation(std::u16string_view subKey) {
  const std::vector<std::u16string_view> names = SplitKeyPath(subKey);
  if (names.empty()) return std::nullopt;
  std::u16string rest;
  // The names after the first are rejoined with single backslashes, so ".Default\Control
  // Panel\Desktop" gives kUserDefault with "Control Panel\Desktop".
  for (size_t i = 1; i < names.size(); ++i) rest = rest.empty() ? std::u16string(names[i]) : JoinPath(rest, names[i]);
  if (SameName(names[0], u".Default")) return Location{Hive::kUserDefault, rest};
  if (SameName(names[0], kCurrentUserSid)) return Location{Hive::kUser, rest};
  // Any other first name, such as an unknown SID, has no file.
  return std::nullopt;
}

bool IsUsersRoot(RootKey root, std::u16string_view subKey) {
  // HKU itself is in no file; CreateKey and SubKeyNames answer for it directly.
  return root == RootKey::kUsers && SplitKeyPath(subKey).empty();
}

// A predefined root always opens, as on Windows, whatever the machine's files hold: a prefix
// without HKLM\Software\Classes still has an HKCR.
bool IsBareRoot(std::u16string_view subKey) { return SplitKeyPath(subKey).empty(); }

// Where a key is read from, the first place winning: HKCR reads the user's classes over the machine's.
std::vector<Location> ReadLocations(RootKey root, std::u16string_view subKey) {
  switch (root) {
    case RootKey::kLocalMachine: return {{Hive::kMachine, std::u16string(subKey)}};
    case RootKey::kCurrentUser: return {{Hive::kUser, std::u16string(subKey)}};
    case RootKey::kClassesRoot:
      // For "HKCR\.txt", "Software\Classes\.txt" is read in the user file first, then in the
      // machine file.
      return {{Hive::kUser, JoinPath(kClasses, subKey)}, {Hive::kMachine, JoinPath(kClasses, subKey)}};
    case RootKey::kUsers:
      if (std::optional<Location> location = UserLocation(subKey)) return {*location};
      return {};
  }
  return {};
}

// Where a key is written: HKCR writes to the machine's classes.
std::optional<Location> WriteLocation(RootKey root, std::u16string_view subKey) {
  switch (root) {
    case RootKey::kLocalMachine: return Location{Hive::kMachine, std::u16string(subKey)};
    case RootKey::kCurrentUser: return Location{Hive::kUser, std::u16string(subKey)};
    case RootKey::kClassesRoot: return Location{Hive::kMachine, JoinPath(kClasses, subKey)};
    // HKU is writable only under .Default or the current user's SID.
    case RootKey::kUsers: return UserLocation(subKey);
  }
  return std::nullopt;
}

WineKey* Find(MachineRegistry& registry, const Location& location) {
  return registry.File(location.hive).FindKey(location.path);
}

// Merges sorted name lists, the first spelling of a name winning.
void MergeNames(std::vector<std::u16string>& names, std::vector<std::u16string> more) {
  // Both lists must be sorted by WineCompareNames for the result to be sorted. With ["a","c"] and
  // ["b","c","d"] the result is ["a","b","c","d"], keeping the "c" from names.
  if (names.empty()) {
    names = std::move(more);
    return;
  }
  std::vector<std::u16string> merged;
  merged.reserve(names.size() + more.size());
  size_t i = 0, j = 0;
  while (i < names.size() || j < more.size()) {
    if (j == more.size() || (i < names.size() && WineCompareNames(names[i], more[j]) < 0)) {
      merged.push_back(std::move(names[i++]));
    } else if (i == names.size() || WineCompareNames(more[j], names[i]) < 0) {
      merged.push_back(std::move(more[j++]));
    } else {
      merged.push_back(std::move(names[i++]));
      ++j;
    }
  }
  names = std::move(merged);
}

Status NoMachine() { return Status::Failure("No machine is open"); }

}  // namespace

bool KeyExists(RootKey root, std::u16string_view subKey) {
  RegistryAccess registry = CurrentRegistry();
  if (!registry) return false;
  // A bare root exists whenever a machine is open, even if no file holds it.
  if (IsBareRoot(subKey)) return true;
  for (const Location& location : ReadLocations(root, subKey)) {
    if (Find(*registry, location)) return true;
  }
  return false;
}

bool CreateKey(RootKey root, std::u16string_view subKey) {
  RegistryAccess registry = CurrentRegistry();
  if (!registry) return false;
  // Creating HKU itself succeeds without writing anything.
  if (IsUsersRoot(root, subKey)) return true;
  const std::optional<Location> location = WriteLocation(root, subKey);
  return location && registry->File(location->hive).CreateKey(location->path) != nullptr;
}

bool DeleteKey(RootKey root, std::u16string_view subKey) {
  RegistryAccess registry = CurrentRegistry();
  const std::optional<Location> location = WriteLocation(root, subKey);
  // An empty path inside the file, the file's own root, is refused.
  if (!registry || !location || SplitKeyPath(location->path).empty()) return false;
  WineKey* key = Find(*registry, *location);
  // For HKCR only the machine file's copy is deleted; a key of the same name among the user's
  // classes stays.
  return key && registry->File(location->hive).DeleteKey(*key);
}

bool DeleteTree(RootKey root, std::u16string_view subKey) {
  RegistryAccess registry = CurrentRegistry();
  const std::optional<Location> location = WriteLocation(root, subKey);
  if (!registry || !location || SplitKeyPath(location->path).empty()) return false;
  WineRegistryFile& file = registry->File(location->hive);
  WineKey* key = file.FindKey(location->path);
  // A read-only file is refused before anything is removed.
  if (!key || !file.writable()) return false;
  return file.DeleteTree(*key);
}

std::optional<RawValue> QueryValue(RootKey root, std::u16string_view subKey, std::u16string_view name) {
  RegistryAccess registry = CurrentRegistry();
  if (!registry) return std::nullopt;
  for (const Location& location : ReadLocations(root, subKey)) {
    const WineKey* key = Find(*registry, location);
    if (!key) continue;
    // The first location holding both the key and the value wins. A key without the value lets a
    // later location answer.
    if (const WineValue* value = key->FindValue(name)) return RawValue{value->type, value->data};
  }
  return std::nullopt;
}

bool SetValue(RootKey root, std::u16string_view subKey, std::u16string_view name, uint32_t type,
              std::string_view data) {
  RegistryAccess registry = CurrentRegistry();
  const std::optional<Location> location = WriteLocation(root, subKey);
  if (!registry || !location) return false;
  WineKey* key = Find(*registry, *location);
  // The key must already exist, because SetValue does not create it.
  return key && registry->File(location->hive).SetValue(*key, name, type, data);
}

bool DeleteValue(RootKey root, std::u16string_view subKey, std::u16string_view name) {
  RegistryAccess registry = CurrentRegistry();
  const std::optional<Location> location = WriteLocation(root, subKey);
  if (!registry || !location) return false;
  WineKey* key = Find(*registry, *location);
  return key && registry->File(location->hive).DeleteValue(*key, name);
}

std::vector<std::u16string> SubKeyNames(RootKey root, std::u16string_view subKey) {
  RegistryAccess registry = CurrentRegistry();
  if (!registry) return {};
  // HKU lists its two users whether or not their files hold anything.
  if (IsUsersRoot(root, subKey)) return {u".Default", std::u16string(kCurrentUserSid)};
  std::vector<std::u16string> names;
  for (const Location& location : ReadLocations(root, subKey)) {
    const WineKey* key = Find(*registry, location);
    if (!key) continue;
    std::vector<std::u16string> more;
    more.reserve(key->subkeys().size());
    for (const auto& sub : key->subkeys()) more.push_back(sub->name());
    // For HKCR the user's names come first, so the user's spelling of a shared name wins.
    MergeNames(names, std::move(more));
  }
  return names;
}

std::vector<std::u16string> ValueNames(RootKey root, std::u16string_view subKey) {
  RegistryAccess registry = CurrentRegistry();
  if (!registry) return {};
  std::vector<std::u16string> names;
  for (const Location& location : ReadLocations(root, subKey)) {
    const WineKey* key = Find(*registry, location);
    if (!key) continue;
    std::vector<std::u16string> more;
    more.reserve(key->values().size());
    for (const WineValue& value : key->values()) more.push_back(value.name);
    MergeNames(names, std::move(more));
  }
  return names;
}

Status Writable(RootKey root) {
  RegistryAccess registry = CurrentRegistry();
  if (!registry) return NoMachine();
  switch (root) {
    case RootKey::kLocalMachine:
    case RootKey::kClassesRoot: return registry->Writable(Hive::kMachine);
    case RootKey::kCurrentUser: return registry->Writable(Hive::kUser);
    case RootKey::kUsers: {
      Status user = registry->Writable(Hive::kUser);
      // HKU needs both user files writable, and the user file's failure is reported first.
      return user ? registry->Writable(Hive::kUserDefault) : user;
    }
  }
  return Status::Ok();
}

std::vector<std::string> Warnings(RootKey root) {
  RegistryAccess registry = CurrentRegistry();
  if (!registry) return {};
  std::vector<Hive> hives;
  switch (root) {
    case RootKey::kLocalMachine: hives = {Hive::kMachine}; break;
    // HKCR reads combine both files, so the warnings of both are returned.
    case RootKey::kClassesRoot: hives = {Hive::kMachine, Hive::kUser}; break;
    case RootKey::kCurrentUser: hives = {Hive::kUser}; break;
    case RootKey::kUsers: hives = {Hive::kUser, Hive::kUserDefault}; break;
  }
  std::vector<std::string> warnings;
  for (Hive hive : hives) {
    const std::vector<std::string>& more = registry->File(hive).warnings();
    warnings.insert(warnings.end(), more.begin(), more.end());
  }
  return warnings;
}

Status Check() {
  RegistryAccess registry = CurrentRegistry();
  return registry ? registry->Check() : NoMachine();
}

Status Flush() {
  RegistryAccess registry = CurrentRegistry();
  return registry ? registry->Flush() : NoMachine();
}

void DiscardUnsaved() {
  // Drops unsaved changes in the open machine's registry, and does nothing when no machine is
  // open.
  if (RegistryAccess registry = CurrentRegistry()) registry->DiscardChanges();
}

}  // namespace tessaly::host::RegistryW
