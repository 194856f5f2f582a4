// One-call access to the registry by path string, and to INI files by file name.
//
// A registry path names the root key in its first component: "HKCR", "HKCU", "HKLM" or "HKU" (any
// case; no long forms). A path whose first component is none of these is taken whole as a sub key
// of HKEY_CURRENT_USER, so "HKEY_LOCAL_MACHINE\Software" is HKCU's key "HKEY_LOCAL_MACHINE". One
// trailing backslash is ignored. The value name is always a separate argument; an empty name is the
// key's default value. Every registry call does its one job and keeps nothing; failures show only
// in the result (false, 0 or the caller's fallback).
//
// INI files are reached through a cache that holds one TrkIniFile per file (SkipComments,
// SkipNoEquals and TrimEquals on, Unquote from TrkIniFile::DefaultUnquote()), so that many reads
// and writes of one file cost one load and one save. Readers load a file read-only; the first
// write drops a read-only object and loads the file again, writable. IniFlushAll writes every
// pending change and empties the cache. Like the registry, the cache may be used from any thread
// (the installation's worker and the main thread both reach it): each Ini call holds the cache's
// mutex for its whole job. The registry calls hold the machine's registry mutex the same way (see
// platform/MachineRegistry.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace tessaly {

// --- Registry paths ---

struct RegPathParts {
  host::RootKey root = host::RootKey::kCurrentUser;
  std::string subKey;  // empty for the root key itself
};

RegPathParts RegPathParse(std::string_view path);

// --- Text forms of registry values ---
// Strings stand for themselves; REG_DWORD is the signed decimal of the 32-bit value; REG_BINARY is
// two upper-case hexadecimal digits per byte without separators; REG_MULTI_SZ is its strings joined
// with CR LF, without a final line break.

// Bytes as upper-case hexadecimal text: the bytes 10 and 27 give "0A1B".
std::string RegBinaryToHex(std::string_view bytes);
// Hexadecimal text as bytes: blanks are ignored, a pair that is not hexadecimal gives 0 and an odd
// last digit is dropped.
std::string RegHexToBinary(std::string_view text);
// REG_MULTI_SZ data (strings each ending in a zero byte, then one more zero) as CR LF joined text.
std::string RegMultiSzToText(std::string_view data);
// The REG_MULTI_SZ data of a list of strings: each string followed by a zero byte, then one more
// zero; line feeds vanish and a carriage return inside a string starts the next string.
std::string RegMultiSzFromLines(const std::vector<std::string>& lines);
// Text cut into lines at CR LF, CR or LF; a final line break adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);
// A number written as text: signed decimal, or "0x"/"$" hexadecimal; the decimals 2147483648 to
// 4294967295 give the same 32-bit pattern. Empty when the text is not such a number.
std::optional<int32_t> RegTextToInteger(std::string_view text);

// --- Reading ---

bool RegPathKeyExists(std::string_view path);
bool RegPathValueExists(std::string_view path, std::string_view name);
// The value's type, or 0 when the key or the value is missing.
uint32_t RegPathValueType(std::string_view path, std::string_view name);
// The value's data size in bytes, or 0 when missing.
uint32_t RegPathValueSize(std::string_view path, std::string_view name);
// RegQueryValueExA: with a null buffer only `size` is set to the data size; otherwise the data is
// copied when it fits into `size` bytes and `size` becomes its length. A buffer that is too small
// gets nothing, `size` tells the length needed and the answer is false.
bool RegPathReadRaw(std::string_view path, std::string_view name, void* buffer, uint32_t& size);
// Up to 4 bytes of data as a little-endian 32-bit integer, whatever the type; `fallback` when the
// value is missing, empty or longer than 4 bytes.
int32_t RegPathReadInteger(std::string_view path, std::string_view name, int32_t fallback);
// The value's data bytes, whatever the type.
std::optional<std::string> RegPathReadBinary(std::string_view path, std::string_view name);
// The data in the hexadecimal text form; `fallback` when the value cannot be read.
std::string RegPathReadHex(std::string_view path, std::string_view name, std::string_view fallback);
// The value in the text form of its type (RegDataToText); `fallback` when it is missing or of
// another type, and for REG_DWORD data of no or more than 4 bytes the fallback read as a number.
std::string RegPathReadText(std::string_view path, std::string_view name,
                            std::string_view fallback);
// Replaces `names` by the key's direct sub keys in enumeration order; empty when it is missing.
void RegPathEnumKeys(std::string_view path, std::vector<std::string>& names);

// The text form of a value's data: REG_SZ and REG_EXPAND_SZ as their text, REG_BINARY in the
// hexadecimal form, REG_DWORD (up to 4 bytes, little-endian) as a signed decimal, REG_MULTI_SZ as
// its lines (RegMultiSzToText). Empty for any other type, and for REG_DWORD data of no or more than
// 4 bytes.
std::optional<std::string> RegDataToText(uint32_t type, std::string_view data);
// The inverse: the data that RegPathWriteText stores for the text (REG_EXPAND_SZ as REG_SZ data,
// a REG_DWORD text that is no number as 0). Empty for any other type.
std::optional<std::string> RegTextToData(uint32_t type, std::string_view text);

// --- Writing (every missing key on the path is created) ---

bool RegPathWriteRaw(std::string_view path, std::string_view name, uint32_t type,
                     std::string_view data);
// REG_SZ, stored with its terminating zero.
bool RegPathWriteString(std::string_view path, std::string_view name, std::string_view text);
bool RegPathWriteInteger(std::string_view path, std::string_view name, int32_t value);
bool RegPathWriteBinary(std::string_view path, std::string_view name, std::string_view data);
// REG_BINARY from hexadecimal text (RegHexToBinary).
bool RegPathWriteHex(std::string_view path, std::string_view name, std::string_view hexText);
// REG_MULTI_SZ from a list of strings (RegMultiSzFromLines); an empty list stores one zero byte.
bool RegPathWriteMulti(std::string_view path, std::string_view name,
                       const std::vector<std::string>& lines);
// REG_MULTI_SZ from text cut into lines (SplitTextLines).
bool RegPathWriteMultiText(std::string_view path, std::string_view name, std::string_view text);
// The inverse of RegPathReadText for the types 1, 2 (stored as REG_SZ), 3, 4 (the text as a
// number, 0 when it is none) and 7; any other type writes nothing and answers false.
bool RegPathWriteText(std::string_view path, std::string_view name, uint32_t type,
                      std::string_view text);

// --- Deleting ---

bool RegPathDeleteValue(std::string_view path, std::string_view name);
// Deletes the key; with `recursive` its sub keys first, depth first. Without it a key that has sub
// keys stays and the answer is false. A root key is never deleted.
bool RegPathDeleteKey(std::string_view path, bool recursive);

// --- Naming ---

// The prefix followed by the decimal of a random number from 0 to 2147483646, drawn again until no
// value of that name exists under the key.
std::string RegPathUniqueValueName(std::string_view path, std::string_view prefix);

// --- INI files by file name ---
// A file name without a folder part is taken in the Windows folder; relative names are made
// absolute at the first access. A file that exists but cannot be read makes readers answer their
// fallback and writers false; it is never overwritten.

std::string IniReadString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view fallback);
// Replaces `sections` by the file's section names in file order.
void IniReadSections(std::string_view file, std::vector<std::string>& sections);
// Appends the key names of the section to `keys`.
void IniReadSection(std::string_view file, std::string_view section,
                    std::vector<std::string>& keys);
// The section's key=value lines, with `lines`' previous content as defaults (see
// TrkIniFile::ReadSectionValues).
void IniReadSectionValues(std::string_view file, std::string_view section,
                          std::vector<std::string>& lines);
// False when the file cannot be loaded for writing.
bool IniWriteString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value);
// Removes one key; false when the file cannot be loaded for writing.
bool IniDeleteKey(std::string_view file, std::string_view section, std::string_view key);
// Writes each key=value line of `lines` (split at the first "="); lines with an empty key are
// skipped, since an empty key would erase the section.
bool IniWriteSectionValues(std::string_view file, std::string_view section,
                           const std::vector<std::string>& lines);
// Writes every cached file's pending changes and empties the cache. False when a file could not be
// written (its changes are lost); `unwritten`, when given, receives the full paths of those files.
// The cache is private to these functions rather than part of the run state: it holds open work
// on the machine, not a setting, and the tools use it without a run.
bool IniFlushAll(std::vector<std::string>* unwritten = nullptr);
// Drops the file's cached object with its pending changes unwritten: what a failed installation
// wrote into a file that its rollback restores must not reach the file with a later flush.
void IniDiscard(std::string_view file);

}  // namespace tessaly
