#include "platform/RegistryUnicode.h"

#include <string>

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// The registry of Windows itself, through the wide registry functions. The system merges HKCR,
// keeps the files and serialises its users, so there is nothing to load, check or write back here.
namespace tessaly::host::RegistryW {

namespace {

HKEY RootHandle(RootKey root) {
  switch (root) {
    case RootKey::kClassesRoot: return HKEY_CLASSES_ROOT;
    case RootKey::kCurrentUser: return HKEY_CURRENT_USER;
    case RootKey::kLocalMachine: return HKEY_LOCAL_MACHINE;
    case RootKey::kUsers: return HKEY_USERS;
  }
  return HKEY_LOCAL_MACHINE;
}

// Leading and doubled backslashes are tolerated, as the engine's paths may carry them.
std::wstring KeyPath(std::u16string_view subKey) {
  std::wstring path;
  for (char16_t c : subKey) {
    if (c == u'\\' && (path.empty() || path.back() == L'\\')) continue;
    path += static_cast<wchar_t>(c);
  }
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring Name(std::u16string_view name) { return std::wstring(name.begin(), name.end()); }

// An open key, closed with the object.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (handle_ != nullptr) RegCloseKey(handle_);
  }
  bool Open(RootKey root, std::u16string_view subKey, REGSAM access) {
    return RegOpenKeyExW(RootHandle(root), KeyPath(subKey).c_str(), 0, access, &handle_) == ERROR_SUCCESS;
  }
  HKEY get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

std::u16string Text(const wchar_t* text, DWORD length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// Deletes every key below `key` (iteratively, deepest first), then the key itself.
bool DeleteTreeOf(HKEY root, const std::wstring& path) {
  std::vector<std::wstring> pending{path};
  while (!pending.empty()) {
    const std::wstring current = pending.back();
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, current.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    wchar_t child[256];
    DWORD length = 256;
    const LONG found = RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (found == ERROR_SUCCESS) {
      pending.push_back(current + L"\\" + std::wstring(child, length));
      continue;
    }
    if (RegDeleteKeyW(root, current.c_str()) != ERROR_SUCCESS) return false;
    pending.pop_back();
  }
  return true;
}

}  // namespace

bool KeyExists(RootKey root, std::u16string_view subKey) {
  Key key;
  return key.Open(root, subKey, KEY_READ);
}

bool CreateKey(RootKey root, std::u16string_view subKey) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(RootHandle(root), KeyPath(subKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

bool DeleteKey(RootKey root, std::u16string_view subKey) {
  const std::wstring path = KeyPath(subKey);
  if (path.empty()) return false;
  return RegDeleteKeyW(RootHandle(root), path.c_str()) == ERROR_SUCCESS;
}

bool DeleteTree(RootKey root, std::u16string_view subKey) {
  const std::wstring path = KeyPath(subKey);
  if (path.empty()) return false;
  return DeleteTreeOf(RootHandle(root), path);
}

std::optional<RawValue> QueryValue(RootKey root, std::u16string_view subKey, std::u16string_view name) {
  Key key;
  if (!key.Open(root, subKey, KEY_QUERY_VALUE)) return std::nullopt;
  const std::wstring valueName = Name(name);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    RawValue value;
    value.type = type;
    value.data.resize(size);
    const LONG read = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(value.data.data()), &size);
    if (read == ERROR_MORE_DATA) continue;  // changed in between
    if (read != ERROR_SUCCESS) return std::nullopt;
    value.type = type;
    value.data.resize(size);
    return value;
  }
  return std::nullopt;
}

bool SetValue(RootKey root, std::u16string_view subKey, std::u16string_view name, uint32_t type,
              std::string_view data) {
  Key key;
  if (!key.Open(root, subKey, KEY_SET_VALUE)) return false;
  return RegSetValueExW(key.get(), Name(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool DeleteValue(RootKey root, std::u16string_view subKey, std::u16string_view name) {
  Key key;
  if (!key.Open(root, subKey, KEY_SET_VALUE)) return false;
  return RegDeleteValueW(key.get(), Name(name).c_str()) == ERROR_SUCCESS;
}

std::vector<std::u16string> SubKeyNames(RootKey root, std::u16string_view subKey) {
  std::vector<std::u16string> names;
  Key key;
  if (!key.Open(root, subKey, KEY_READ)) return names;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(Text(name, length));
  }
  return names;
}

std::vector<std::u16string> ValueNames(RootKey root, std::u16string_view subKey) {
  std::vector<std::u16string> names;
  Key key;
  if (!key.Open(root, subKey, KEY_READ)) return names;
  std::wstring name(16384, L'\0');  // the longest value name the registry allows, and its NUL
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    if (RegEnumValueW(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.push_back(Text(name.data(), length));
  }
  return names;
}

// Whether the user may write below the root: the system's answer for its top key.
Status Writable(RootKey root) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootHandle(root), L"Software", 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
    return Status::Failure("The registry cannot be written here: this user may not change it.");
  }
  RegCloseKey(key);
  return Status::Ok();
}

std::vector<std::string> Warnings(RootKey) { return {}; }

Status Check() { return Status::Ok(); }

// The system writes the registry itself; RegFlushKey asks it to do so now for the roots the engine
// changes.
Status Flush() {
  RegFlushKey(HKEY_LOCAL_MACHINE);
  RegFlushKey(HKEY_CURRENT_USER);
  return Status::Ok();
}

// Every change is the system's at once: nothing waits to be written.
void DiscardUnsaved() {}

}  // namespace tessaly::host::RegistryW
