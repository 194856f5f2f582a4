/*
 * Maps registry path strings onto host registry calls, and keeps a mutex-guarded cache of INI file
 * objects. Every registry function splits its path with RegPathParse into a root key and sub key,
 * then makes one host::Registry call. The text-form helpers convert between raw value data and the
 * text that the Text and Hex readers and writers use. Each Ini function locks the cache mutex,
 * gets or loads the file's object through CachedIniFile and works on it while holding the lock.
 * Objects leave the cache only through IniFlushAll, IniDiscard, or a writer replacing a read-only
 * one.
 */
#include "support/RegIni.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

#include "platform/Codepage.h"
#include "platform/Path.h"
#include "platform/StringExtras.h"
#include "platform/Threading.h"
#include "support/ByteOrder.h"
#include "support/FileNames.h"
#include "support/IniFile.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

namespace Registry = host::Registry;

// Matched against the upper-cased first path component; only these short names are recognized.
struct RootName {
  std::string_view text;
  host::RootKey key;
};
// Each entry pairs one accepted spelling with the root key it selects.
constexpr RootName kRoots[] = {
    {"HKCR", host::RootKey::kClassesRoot},
    {"HKCU", host::RootKey::kCurrentUser},
    {"HKLM", host::RootKey::kLocalMachine},
    {"HKU", host::RootKey::kUsers},
};

std::optional<host::RegValue> Query(std::string_view path, std::string_view name) {
  const RegPathParts parts = RegPathParse(path);
  return Registry::QueryValue(parts.root, parts.subKey, name);
}

// One generator per thread, seeded from random_device at its first use on that thread, so threads
// never share its state.
std::mt19937& RandomGenerator() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

// --- Registry paths ---

RegPathParts RegPathParse(std::string_view fullPath) {
  const std::string trimmed = RemoveBackslash(fullPath);
  const std::string_view path = trimmed;
  // Without a backslash, substr(0, npos) takes the whole path as the first component: "hklm" gives
  // HKEY_LOCAL_MACHINE with an empty sub key, and "HKLM\Software\X" gives the sub key
  // "Software\X".
  const size_t slash = path.find('\\');
  const std::string first = host::AnsiUpper(path.substr(0, slash));
  for (const RootName& root : kRoots) {
    if (first == root.text) {
      return {root.key, slash == std::string_view::npos ? std::string()
                                                        : std::string(path.substr(slash + 1))};
    }
  }
  // An unknown first component stays part of the sub key: "Software\X" is HKCU's key "Software\X".
  return {host::RootKey::kCurrentUser, std::string(path)};
}

// --- Text forms ---

std::string RegBinaryToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    // Read through unsigned char so that a byte such as 0xAB gives the digits A and B rather than
    // indexing with a negative value.
    const auto value = static_cast<unsigned char>(byte);
    text.push_back(kDigits[value >> 4]);
    text.push_back(kDigits[value & 15]);
  }
  return text;
}

std::string RegHexToBinary(std::string_view text) {
  // Blanks are removed before pairing, so "0A 1B" and "0A1B" give the same bytes, and a pair may
  // span a removed blank: "0 A1" gives the byte 10 and drops the '1'.
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t') digits.push_back(c);
  }
  std::string bytes;
  bytes.reserve(digits.size() / 2);
  // i + 1 < size leaves an odd last digit unread; a pair with a non-hexadecimal digit still yields
  // one zero byte, so later bytes keep their positions.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    const int high = HexDigitValue(digits[i]);
    const int low = HexDigitValue(digits[i + 1]);
    bytes.push_back(high < 0 || low < 0 ? '\0' : static_cast<char>(high * 16 + low));
  }
  return bytes;
}

std::string RegMultiSzToText(std::string_view data) {
  // Drop the terminating zeros: two after the last string, or the lone zero of an empty list. Data
  // that lacks them loses no character.
  if (data.size() >= 2 && data.substr(data.size() - 2) == std::string_view("\0\0", 2)) {
    data.remove_suffix(2);
  } else if (!data.empty() && data.back() == '\0') {
    data.remove_suffix(1);
  }
  // "a\0b\0\0" loses its two final zeros and becomes "a\r\nb".
  return ReplaceAll(data, std::string_view("\0", 1), "\r\n");
}

std::string RegMultiSzFromLines(const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& line : lines) {
    for (char c : line) {
      // {"x", "y"} gives "x\0y\0\0"; {"a\r\nb"} gives the two strings "a" and "b", since the CR
      // ends a string and the LF is dropped.
      if (c == '\n') continue;
      data.push_back(c == '\r' ? '\0' : c);
    }
    data.push_back('\0');
  }
  // The closing zero; an empty list becomes this one zero byte.
  data.push_back('\0');
  return data;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "", "b"; a trailing break leaves start
    // at the text's end and adds no line.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::optional<int32_t> RegTextToInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.remove_prefix(i);
  // The hex prefixes are tested before any sign, so a sign is taken only before decimal digits.
  // Hex keeps its 32-bit pattern: "0xFFFFFFFF" gives -1.
  if (text.starts_with("$") || text.starts_with("0x") || text.starts_with("0X")) {
    const std::optional<uint64_t> value = ParseDigits(text.substr(text[0] == '$' ? 1 : 2), 16, UINT32_MAX);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(*value));
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const std::optional<uint64_t> digits = ParseDigits(text, 10, UINT32_MAX);
  if (!digits) return std::nullopt;
  const auto value = static_cast<int64_t>(*digits);
  if (negative) {
    // A negative magnitude may be one more than INT32_MAX: "-2147483648" passes and negates to
    // INT32_MIN, while "-2147483649" is refused.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    return static_cast<int32_t>(-value);
  }
  // Through uint32_t, "4294967295" gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// --- Reading ---

bool RegPathKeyExists(std::string_view path) {
  const RegPathParts parts = RegPathParse(path);
  return Registry::KeyExists(parts.root, parts.subKey);
}

bool RegPathValueExists(std::string_view path, std::string_view name) {
  return Query(path, name).has_value();
}

uint32_t RegPathValueType(std::string_view path, std::string_view name) {
  const std::optional<host::RegValue> value = Query(path, name);
  return value ? value->type : 0;
}

uint32_t RegPathValueSize(std::string_view path, std::string_view name) {
  const std::optional<host::RegValue> value = Query(path, name);
  return value ? static_cast<uint32_t>(value->data.size()) : 0;
}

bool RegPathReadRaw(std::string_view path, std::string_view name, void* buffer, uint32_t& size) {
  const std::optional<host::RegValue> value = Query(path, name);
  if (!value) return false;
  const auto needed = static_cast<uint32_t>(value->data.size());
  // A null buffer asks only for the size, and succeeds even for empty data.
  if (!buffer) {
    size = needed;
    return true;
  }
  // A buffer that is too small is left unwritten.
  if (size < needed) {
    size = needed;
    return false;
  }
  if (needed > 0) std::memcpy(buffer, value->data.data(), needed);
  size = needed;
  return true;
}

int32_t RegPathReadInteger(std::string_view path, std::string_view name, int32_t fallback) {
  const std::optional<host::RegValue> value = Query(path, name);
  // The bytes are put together whatever the value's type: 01 02 give 513, and a 3-byte value is
  // read too.
  if (!value || value->data.empty() || value->data.size() > 4) return fallback;
  uint32_t result = 0;
  for (size_t i = 0; i < value->data.size(); ++i) {
    result |= static_cast<uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
  }
  return static_cast<int32_t>(result);
}

std::optional<std::string> RegPathReadBinary(std::string_view path, std::string_view name) {
  std::optional<host::RegValue> value = Query(path, name);
  if (!value) return std::nullopt;
  // Moves the data out of the local value instead of copying it.
  return std::move(value->data);
}

std::string RegPathReadHex(std::string_view path, std::string_view name,
                           std::string_view fallback) {
  const std::optional<std::string> data = RegPathReadBinary(path, name);
  return data ? RegBinaryToHex(*data) : std::string(fallback);
}

std::string RegPathReadText(std::string_view path, std::string_view name,
                            std::string_view fallback) {
  const std::optional<host::RegValue> value = Query(path, name);
  if (!value) return std::string(fallback);
  if (std::optional<std::string> text = RegDataToText(value->type, value->data)) return std::move(*text);
  // REG_DWORD data that RegDataToText refused shows the fallback read as a number: a fallback of
  // "$10" yields "16", and one of "abc" yields "0".
  if (value->type == host::RegType::kDword) return std::to_string(RegTextToInteger(fallback).value_or(0));
  return std::string(fallback);
}

std::optional<std::string> RegDataToText(uint32_t type, std::string_view data) {
  switch (type) {
    case host::RegType::kSz:
    case host::RegType::kExpandSz:
      // Only one terminating zero is removed; any further zeros stay in the text.
      if (!data.empty() && data.back() == '\0') data.remove_suffix(1);
      return std::string(data);
    case host::RegType::kBinary:
      return RegBinaryToHex(data);
    case host::RegType::kDword: {
      if (data.empty() || data.size() > 4) return std::nullopt;
      // The cast to int32_t shows the data FF FF FF FF as -1.
      return std::to_string(static_cast<int32_t>(LoadLeUpTo64(data)));
    }
    case host::RegType::kMultiSz:
      return RegMultiSzToText(data);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> RegTextToData(uint32_t type, std::string_view text) {
  switch (type) {
    case host::RegType::kSz:
    case host::RegType::kExpandSz:
      // Adds the terminating zero that the REG_SZ writers store.
      return std::string(text) + '\0';
    case host::RegType::kBinary:
      return RegHexToBinary(text);
    case host::RegType::kDword:
      // Text that is no number stores 0.
      return host::RegDwordData(static_cast<uint32_t>(RegTextToInteger(text).value_or(0)));
    case host::RegType::kMultiSz:
      return RegMultiSzFromLines(SplitTextLines(text));
    default:
      return std::nullopt;
  }
}

void RegPathEnumKeys(std::string_view path, std::vector<std::string>& names) {
  const RegPathParts parts = RegPathParse(path);
  // Assigns, so any earlier content of `names` is replaced.
  names = Registry::SubKeyNames(parts.root, parts.subKey);
}

// --- Writing ---

bool RegPathWriteRaw(std::string_view path, std::string_view name, uint32_t type,
                     std::string_view data) {
  const RegPathParts parts = RegPathParse(path);
  // && skips SetValue when CreateKey fails; creating the key first lets a write to a missing path
  // succeed.
  return Registry::CreateKey(parts.root, parts.subKey) &&
         Registry::SetValue(parts.root, parts.subKey, name, type, data);
}

bool RegPathWriteString(std::string_view path, std::string_view name, std::string_view text) {
  std::string data(text);
  data.push_back('\0');
  return RegPathWriteRaw(path, name, host::RegType::kSz, data);
}

bool RegPathWriteInteger(std::string_view path, std::string_view name, int32_t value) {
  return RegPathWriteRaw(path, name, host::RegType::kDword, host::RegDwordData(static_cast<uint32_t>(value)));
}

bool RegPathWriteBinary(std::string_view path, std::string_view name, std::string_view data) {
  return RegPathWriteRaw(path, name, host::RegType::kBinary, data);
}

bool RegPathWriteHex(std::string_view path, std::string_view name, std::string_view hexText) {
  return RegPathWriteBinary(path, name, RegHexToBinary(hexText));
}

bool RegPathWriteMulti(std::string_view path, std::string_view name,
                       const std::vector<std::string>& lines) {
  return RegPathWriteRaw(path, name, host::RegType::kMultiSz, RegMultiSzFromLines(lines));
}

bool RegPathWriteMultiText(std::string_view path, std::string_view name, std::string_view text) {
  return RegPathWriteMulti(path, name, SplitTextLines(text));
}

bool RegPathWriteText(std::string_view path, std::string_view name, uint32_t type,
                      std::string_view text) {
  const std::optional<std::string> data = RegTextToData(type, text);
  if (!data) return false;
  // REG_EXPAND_SZ text gets the same data as REG_SZ and is stored under the type REG_SZ.
  return RegPathWriteRaw(path, name, type == host::RegType::kExpandSz ? host::RegType::kSz : type, *data);
}

// --- Deleting ---

bool RegPathDeleteValue(std::string_view path, std::string_view name) {
  const RegPathParts parts = RegPathParse(path);
  return Registry::DeleteValue(parts.root, parts.subKey, name);
}

namespace {

// Deletes the keys below `subKey`, each after its own sub keys, from an explicit stack: a registry
// may nest keys deeper than any stack. A key that cannot be deleted stays, with what is above it.
void DeleteSubKeys(host::RootKey root, const std::string& subKey) {
  struct Pending {
    std::string key;
    bool expanded;  // its sub keys are on the stack above it
  };
  std::vector<Pending> pending;
  // Only the children are pushed; RegPathDeleteKey deletes the key itself afterwards.
  for (const std::string& sub : Registry::SubKeyNames(root, subKey)) {
    pending.push_back({subKey + "\\" + sub, false});
  }
  while (!pending.empty()) {
    Pending& top = pending.back();
    // For A with one child B: A is expanded and pushes A\B, B is expanded and pushes nothing, then
    // B and A are each deleted on their second visit. DeleteKey's result is not checked.
    if (top.expanded) {
      Registry::DeleteKey(root, top.key);
      pending.pop_back();
      continue;
    }
    top.expanded = true;
    const std::string key = top.key;  // `top` moves when the stack grows
    for (const std::string& sub : Registry::SubKeyNames(root, key)) {
      pending.push_back({key + "\\" + sub, false});
    }
  }
}

}  // namespace

bool RegPathDeleteKey(std::string_view path, bool recursive) {
  const std::string key = RemoveBackslash(path);
  const RegPathParts parts = RegPathParse(key);
  // An empty sub key is the root key itself, which is refused.
  if (parts.subKey.empty()) return false;
  // Even when deleting below fails, the key's own deletion is still tried and gives the answer.
  if (recursive) DeleteSubKeys(parts.root, std::string(parts.subKey));
  return Registry::DeleteKey(parts.root, parts.subKey);
}

// --- Naming ---

std::string RegPathUniqueValueName(std::string_view path, std::string_view prefix) {
  // Each attempt builds a fresh name and asks the registry, and the loop ends only once a name is
  // free.
  std::uniform_int_distribution<int32_t> draw(0, 2147483646);
  for (;;) {
    std::string name(prefix);
    name.append(std::to_string(draw(RandomGenerator())));
    if (!RegPathValueExists(path, name)) return name;
  }
}

// --- INI files by file name ---

namespace {

struct CachedIni {
  // Owned by the cache; pointers to it stay valid until the entry is erased or the cache is
  // cleared.
  std::unique_ptr<TrkIniFile> file;
  // True when loaded for reading only; such an object is replaced at the first write.
  bool readOnly = false;
};

// Held by every INI call for its whole job, so that a call from the installation's worker thread
// and one from the main thread never meet inside a cached object.
host::Mutex& IniCacheMutex() {
  static host::Mutex mutex;
  return mutex;
}

// Keyed by the upper-cased full path, so that two spellings of one file share one object.
std::map<std::string, CachedIni>& IniCache() {
  static std::map<std::string, CachedIni> cache;
  return cache;
}

// The cached object for the file, loaded on a miss; writers get a writable one. nullptr when the
// name is empty or the file exists but cannot be loaded.
TrkIniFile* CachedIniFile(std::string_view file, bool writable) {
  if (file.empty()) return nullptr;
  // ResolveFileName and then FullPathName give one absolute spelling; IniDiscard builds its key
  // the same way, which it must do to find the entry.
  const std::string fullName = host::FullPathName(TrkIniFile::ResolveFileName(file));
  const std::string key = host::AnsiUpper(fullName);
  auto& cache = IniCache();
  if (const auto found = cache.find(key); found != cache.end()) {
    // Readers take any cached object, writable or not; a writer takes only a writable one.
    if (!writable || !found->second.readOnly) return found->second.file.get();
    cache.erase(found);  // a read-only object has nothing to save
  }
  IniOptions options;
  options.unquote = TrkIniFile::DefaultUnquote();
  options.trimEquals = true;
  options.skipNoEquals = true;
  options.skipComments = true;
  options.readOnly = !writable;
  auto ini = std::make_unique<TrkIniFile>(fullName, options);
  // A failed load caches nothing, so the next call tries to load the file again.
  if (!ini->LoadStatus().ok()) return nullptr;
  TrkIniFile* result = ini.get();
  // The unique_ptr moves into the map; callers use the returned pointer only while they still hold
  // the mutex.
  cache.emplace(key, CachedIni{std::move(ini), !writable});
  return result;
}

}  // namespace

std::string IniReadString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view fallback) {
  const std::lock_guard lock(IniCacheMutex());
  TrkIniFile* ini = CachedIniFile(file, false);
  return ini ? ini->ReadString(section, key, fallback) : std::string(fallback);
}

void IniReadSections(std::string_view file, std::vector<std::string>& sections) {
  const std::lock_guard lock(IniCacheMutex());
  TrkIniFile* ini = CachedIniFile(file, false);
  if (ini) {
    ini->ReadSections(sections);
  } else {
    // Cleared when the file cannot be loaded, whereas IniReadSection and IniReadSectionValues
    // leave their vectors untouched in that case.
    sections.clear();
  }
}

void IniReadSection(std::string_view file, std::string_view section,
                    std::vector<std::string>& keys) {
  const std::lock_guard lock(IniCacheMutex());
  if (TrkIniFile* ini = CachedIniFile(file, false)) ini->ReadSection(section, keys);
}

void IniReadSectionValues(std::string_view file, std::string_view section,
                          std::vector<std::string>& lines) {
  const std::lock_guard lock(IniCacheMutex());
  if (TrkIniFile* ini = CachedIniFile(file, false)) ini->ReadSectionValues(section, lines);
}

bool IniWriteString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value) {
  const std::lock_guard lock(IniCacheMutex());
  TrkIniFile* ini = CachedIniFile(file, true);
  if (!ini) return false;
  // The change lives in the cached object until IniFlushAll writes it or IniDiscard drops it.
  ini->WriteString(section, key, value);
  return true;
}

bool IniDeleteKey(std::string_view file, std::string_view section, std::string_view key) {
  const std::lock_guard lock(IniCacheMutex());
  TrkIniFile* ini = CachedIniFile(file, true);
  if (!ini) return false;
  ini->DeleteKey(section, key);
  return true;
}

bool IniWriteSectionValues(std::string_view file, std::string_view section,
                           const std::vector<std::string>& lines) {
  const std::lock_guard lock(IniCacheMutex());
  TrkIniFile* ini = CachedIniFile(file, true);
  if (!ini) return false;
  ini->WriteSectionValues(section, lines);
  return true;
}

bool IniFlushAll(std::vector<std::string>* unwritten) {
  const std::lock_guard lock(IniCacheMutex());
  bool allWritten = true;
  auto& cache = IniCache();
  for (auto& [key, cached] : cache) {
    // Each file is written even after another one has failed, so one bad file does not hold back
    // the rest.
    if (cached.file->UpdateFile()) continue;
    allWritten = false;
    if (unwritten) unwritten->push_back(cached.file->FileName());
  }
  // The cache empties whether or not every write succeeded, so a failed file's changes are gone
  // and its next use loads it from disk.
  cache.clear();
  return allWritten;
}

void IniDiscard(std::string_view file) {
  // An empty name returns before taking the lock; CachedIniFile never caches one.
  if (file.empty()) return;
  const std::lock_guard lock(IniCacheMutex());
  const std::string fullName = host::FullPathName(TrkIniFile::ResolveFileName(file));
  // Erasing a file that is not cached does nothing.
  IniCache().erase(host::AnsiUpper(fullName));
}

}  // namespace tessaly
