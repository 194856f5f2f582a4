/*
 * Gives the ANSI view of the registry by converting at the edges and passing each call to
 * RegistryW. Key and value names go to UTF-16 through the ANSI code page, listed names come back
 * the same way, and only string-typed data is converted, so other types pass as bytes. Flush runs
 * an optional hook first.
 */
#include "platform/Registry.h"

#include "platform/Codepage.h"
#include "platform/RegistryUnicode.h"

namespace tessaly::host::Registry {

namespace {

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ are converted; REG_LINK's bytes pass unchanged.
bool IsStringType(uint32_t type) {
  return type == RegType::kSz || type == RegType::kExpandSz || type == RegType::kMultiSz;
}

std::u16string Wide(std::string_view ansi) { return AnsiToUtf16(ansi); }

std::vector<std::string> Narrow(const std::vector<std::u16string>& names) {
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::u16string& name : names) result.push_back(Utf16ToAnsi(name));
  return result;
}

}  // namespace

bool KeyExists(RootKey root, std::string_view subKey) { return RegistryW::KeyExists(root, Wide(subKey)); }

bool CreateKey(RootKey root, std::string_view subKey) { return RegistryW::CreateKey(root, Wide(subKey)); }

bool DeleteKey(RootKey root, std::string_view subKey) { return RegistryW::DeleteKey(root, Wide(subKey)); }

// String data is converted whole, terminating zeros included, as RegQueryValueExA converts it: a
// stored "abc" with its NUL unit reads as the four bytes "abc\0".
std::optional<RegValue> QueryValue(RootKey root, std::string_view subKey, std::string_view name) {
  std::optional<RegistryW::RawValue> raw = RegistryW::QueryValue(root, Wide(subKey), Wide(name));
  if (!raw) return std::nullopt;
  RegValue value{raw->type, std::move(raw->data)};
  if (IsStringType(value.type)) value.data = Utf16ToAnsi(Utf16FromLeBytes(value.data));
  return value;
}

bool SetValue(RootKey root, std::string_view subKey, std::string_view name, uint32_t type,
              std::string_view data) {
  // Data is converted whole, so terminating zero bytes the caller includes become NUL units of the
  // stored UTF-16LE text.
  const std::string stored = IsStringType(type) ? Utf16LeBytes(AnsiToUtf16(data)) : std::string(data);
  return RegistryW::SetValue(root, Wide(subKey), Wide(name), type, stored);
}

bool DeleteValue(RootKey root, std::string_view subKey, std::string_view name) {
  return RegistryW::DeleteValue(root, Wide(subKey), Wide(name));
}

std::vector<std::string> SubKeyNames(RootKey root, std::string_view subKey) {
  return Narrow(RegistryW::SubKeyNames(root, Wide(subKey)));
}

std::vector<std::string> ValueNames(RootKey root, std::string_view subKey) {
  return Narrow(RegistryW::ValueNames(root, Wide(subKey)));
}

namespace {
// The hook SetBeforeFlush installs; null when none, and each call replaces the previous one.
bool (*gBeforeFlush)() = nullptr;
}  // namespace

bool Flush() {
  // A hook answering false stops the flush before anything is written.
  if (gBeforeFlush != nullptr && !gBeforeFlush()) return false;
  // The failure's reason is dropped; only success is reported.
  return RegistryW::Flush().ok();
}

void DiscardUnsaved() { RegistryW::DiscardUnsaved(); }

void SetBeforeFlush(bool (*hook)()) { gBeforeFlush = hook; }

}  // namespace tessaly::host::Registry
