// tessaly reg: query, add and delete registry keys and values of the machine, with reg.exe's
// options and output.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "platform/Machine.h"
#include "platform/RegistryUnicode.h"
#include "platform/StringExtras.h"
#include "platform/WineRegistry.h"
#include "support/ByteOrder.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

using host::RootKey;
namespace RegW = host::RegistryW;
namespace RegType = host::RegType;

// Offers a reg.exe-style query, add and delete over the machine's registry. RunReg normalises the
// verb, parses the key with ParseKey and the rest with ParseOptions, opens the default machine,
// and hands over to Query, Add or Delete. These address keys as a root plus a UTF-16 subkey path
// through the RegistryW functions. Add and Delete return through Finish after a change, and values
// are printed through TypeText and DataText. Syntax problems exit through UsageError, and missing
// or unchangeable keys and values exit through Failure.
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.";

void PrintHelp() {
  std::printf(
      "Usage:\n"
      "  tessaly reg query KEY [/v NAME | /ve] [/s]\n"
      "  tessaly reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
      "  tessaly reg delete KEY [/v NAME | /ve | /va] [/f]\n"
      "\n"
      "Reads and changes the registry of the machine folder ($WINEPREFIX, else\n"
      "$XDG_DATA_HOME/tessaly/machine). Options may also start with \"-\".\n"
      "\n"
      "  KEY       ROOT\\SubKey, ROOT being HKLM, HKCU, HKCR, HKU or HKEY_LOCAL_MACHINE,\n"
      "            HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS\n"
      "  /v NAME   the value NAME\n"
      "  /ve       the key's default value, shown as (Default)\n"
      "  /va       (delete) every value of the key\n"
      "  /s        (query) the key and all keys below it\n"
      "  /t TYPE   REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
      "            REG_BINARY or REG_NONE\n"
      "  /s SEP    (add) the separator of REG_MULTI_SZ strings in DATA; \\0 by default\n"
      "  /d DATA   the data: text, a number (decimal or 0x hexadecimal) for REG_DWORD and\n"
      "            REG_QWORD, hexadecimal digits for REG_BINARY and REG_NONE\n"
      "  /f        overwrite or delete without asking\n"
      "\n"
      "Exit status: 0 on success, 1 when the key or value is missing or cannot be changed,\n"
      "2 for a usage error.\n");
}

// Returns the usage exit status, kept apart from kExitFailure so callers can tell bad syntax from
// a missing key.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "ERROR: %s\nType \"tessaly reg --help\" for usage.\n", message.c_str());
  return kExitUsage;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return kExitFailure;
}

// Example: "hklm\Software\" parses to root kLocalMachine, rootName "HKEY_LOCAL_MACHINE" and subKey
// "Software", so FullName gives "HKEY_LOCAL_MACHINE\Software".
struct KeyName {
  RootKey root;
  std::string rootName;  // the long form, as reg.exe prints it
  std::string subKey;    // UTF-8, without leading or trailing backslashes
  std::string FullName() const { return subKey.empty() ? rootName : rootName + "\\" + subKey; }
  // Converted anew on each call; the UTF-8 subKey is the stored form.
  std::u16string Wide() const { return host::Utf8ToUtf16(subKey); }
};

// ASCII only: bytes outside a-z, including those of multibyte UTF-8, pass through unchanged.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// The root is the text before the first backslash, matched case-insensitively against both
// spellings. With no backslash the key is the root itself, with an empty subKey. An unknown root
// yields nullopt, which RunReg turns into a usage error.
std::optional<KeyName> ParseKey(const std::string& text) {
  const size_t slash = text.find('\\');
  const std::string root = Upper(text.substr(0, slash));
  std::string rest = slash == std::string::npos ? std::string() : text.substr(slash + 1);
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  struct Root {
    const char* shortName;
    const char* longName;
    RootKey key;
  };
  static constexpr Root kRoots[] = {
      {"HKLM", "HKEY_LOCAL_MACHINE", RootKey::kLocalMachine},
      {"HKCU", "HKEY_CURRENT_USER", RootKey::kCurrentUser},
      {"HKCR", "HKEY_CLASSES_ROOT", RootKey::kClassesRoot},
      {"HKU", "HKEY_USERS", RootKey::kUsers},
  };
  for (const Root& r : kRoots) {
    if (root == r.shortName || root == r.longName) return KeyName{r.key, r.longName, rest};
  }
  return std::nullopt;
}

struct TypeName {
  uint32_t type;
  const char* name;
};

// Shared by TypeText for printing every known type and by ParseType, which accepts only a subset
// of these names.
constexpr TypeName kTypeNames[] = {
    {RegType::kNone, "REG_NONE"},
    {RegType::kSz, "REG_SZ"},
    {RegType::kExpandSz, "REG_EXPAND_SZ"},
    {RegType::kBinary, "REG_BINARY"},
    {RegType::kDword, "REG_DWORD"},
    {RegType::kDwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegType::kLink, "REG_LINK"},
    {RegType::kMultiSz, "REG_MULTI_SZ"},
    {8, "REG_RESOURCE_LIST"},
    {9, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {10, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {RegType::kQword, "REG_QWORD"},
};

// Types not in the table print in hexadecimal, e.g. 32 gives "0x20"; 16 bytes hold "0x" plus eight
// digits and the terminator.
std::string TypeText(uint32_t type) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.type == type) return entry.name;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%x", type);
  return buffer;
}

// Two uppercase digits per byte with no separator, e.g. bytes 0x0A 0xFF give "0AFF"; empty data
// gives an empty string.
std::string HexText(const std::string& data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (char byte : data) {
    text += kDigits[static_cast<unsigned char>(byte) >> 4];
    text += kDigits[static_cast<unsigned char>(byte) & 15];
  }
  return text;
}

std::string DataText(const RegW::RawValue& value) {
  switch (value.type) {
    case RegType::kSz:
    case RegType::kExpandSz: {
      // The stored string is cut at its first NUL, so a terminator or trailing garbage is not
      // printed.
      std::u16string text = host::Utf16FromLeBytes(value.data);
      if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
      return host::Utf16ToUtf8(text);
    }
    case RegType::kMultiSz: {
      // Trailing NULs are dropped, then the items are joined with the two characters backslash and
      // zero, the same default separator that add reads. Trace for "a\0b\0\0": it shrinks to
      // "a\0b", then start 0 and end 1 give "a", and start 2 with end 3 gives "b". Start then
      // becomes 4, past the size 3, which ends the loop with "a\0b". Empty data runs once and
      // yields "".
      std::u16string text = host::Utf16FromLeBytes(value.data);
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      std::string joined;
      size_t start = 0;
      while (start <= text.size()) {
        size_t end = text.find(u'\0', start);
        if (end == std::u16string::npos) end = text.size();
        if (start > 0) joined += "\\0";
        joined += host::Utf16ToUtf8(std::u16string_view(text).substr(start, end - start));
        start = end + 1;
      }
      return joined;
    }
    case RegType::kDword:
      // A DWORD or QWORD whose size is not exactly 4 or 8 bytes breaks out to the hex dump instead
      // of being read as a number.
      if (value.data.size() == 4) {
        char buffer[16];
        // Zero-padded like reg.exe, e.g. 1 prints "0x00000001".
        std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(LoadLeUpTo64(value.data)));
        return buffer;
      }
      break;
    case RegType::kQword:
      if (value.data.size() == 8) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "0x%016llx",
                      static_cast<unsigned long long>(LoadLeUpTo64(value.data)));
        return buffer;
      }
      break;
    default: break;
  }
  return HexText(value.data);
}

void PrintValue(const std::u16string& name, const RegW::RawValue& value) {
  // The empty value name is the key's default value.
  const std::string shown = name.empty() ? "(Default)" : host::Utf16ToUtf8(name);
  std::printf("    %s    %s    %s\n", shown.c_str(), TypeText(value.type).c_str(), DataText(value).c_str());
}

// An empty parent means the root itself, so the child name gets no leading backslash.
std::string ChildName(const std::string& parent, const std::u16string& child) {
  return parent.empty() ? host::Utf16ToUtf8(child) : parent + "\\" + host::Utf16ToUtf8(child);
}

void PrintKeyValues(const KeyName& key) {
  std::printf("\n%s\n", key.FullName().c_str());
  for (const std::u16string& name : RegW::ValueNames(key.root, key.Wide())) {
    // A name listed by ValueNames whose query fails is skipped without a message.
    if (const auto value = RegW::QueryValue(key.root, key.Wide(), name)) PrintValue(name, *value);
  }
}

void QueryTree(const KeyName& top) {
  // Keys in pre-order from an explicit stack: a registry file may nest keys deeper than any stack.
  std::vector<KeyName> pending{top};
  while (!pending.empty()) {
    // Moved out before pop_back, which destroys the vector element.
    const KeyName key = std::move(pending.back());
    pending.pop_back();
    PrintKeyValues(key);
    const std::vector<std::u16string> children = RegW::SubKeyNames(key.root, key.Wide());
    // Children are pushed in reverse so that popping yields them in the order SubKeyNames
    // returned.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      pending.push_back(KeyName{key.root, key.rootName, ChildName(key.subKey, *child)});
    }
  }
}

// The options common to the three verbs.
struct Options {
  std::optional<std::string> valueName;  // /v NAME, or "" for /ve
  bool allValues = false;                // /va
  bool recursive = false;                // /s without an argument (query)
  std::optional<std::string> separator;  // /s SEP (add)
  std::optional<std::string> type;       // /t
  std::optional<std::string> data;       // /d
  bool force = false;                    // /f
};

// The length test keeps "/vx" from matching "V"; both "/" and "-" prefixes and any letter case
// match, e.g. "-Ve" matches "VE".
bool IsOption(const std::string& arg, std::string_view name) {
  return arg.size() == name.size() + 1 && (arg[0] == '/' || arg[0] == '-') && Upper(arg.substr(1)) == name;
}

// Reads the options after the key; an error message on failure.
std::optional<std::string> ParseOptions(Arguments args, const std::string& verb, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Fails when no argument follows or the option was already set, so a repeated /v, /t, /d or /s
    // SEP is a syntax error. A /v after /ve also fails here, because /ve has set valueName to "".
    auto next = [&](std::optional<std::string>& into) -> bool {
      if (i + 1 >= args.size() || into) return false;
      into = args[++i];
      return true;
    };
    if (IsOption(arg, "V")) {
      if (!next(options.valueName)) return "Invalid syntax: /v needs one value name.";
    } else if (IsOption(arg, "VE")) {
      if (options.valueName) return "Invalid syntax: /v and /ve exclude each other.";
      options.valueName = "";
    } else if (IsOption(arg, "VA") && verb == "delete") {
      options.allValues = true;
    } else if (IsOption(arg, "S") && verb == "query") {
      options.recursive = true;
    } else if (IsOption(arg, "S") && verb == "add") {
      if (!next(options.separator)) return "Invalid syntax: /s needs a separator.";
    } else if (IsOption(arg, "T") && verb == "add") {
      if (!next(options.type)) return "Invalid syntax: /t needs a type.";
    } else if (IsOption(arg, "D") && verb == "add") {
      if (!next(options.data)) return "Invalid syntax: /d needs data.";
    } else if (IsOption(arg, "F") && verb != "query") {
      options.force = true;
    } else {
      return "Invalid syntax: unexpected \"" + arg + "\".";
    }
  }
  // Checked after the loop so that /va conflicts with /v or /ve in either order.
  if (options.allValues && options.valueName) return "Invalid syntax: /va excludes /v and /ve.";
  return std::nullopt;
}

bool Confirm(const std::string& question) {
  // The prompt goes to stderr so that standard output carries only results.
  std::fprintf(stderr, "%s (Yes/No)? ", question.c_str());
  std::string answer;
  // End of input or a read failure counts as "No", so a run without a terminal cancels instead of
  // changing anything.
  if (!std::getline(std::cin, answer)) return false;
  answer = Upper(answer);
  return answer == "Y" || answer == "YES";
}

std::optional<uint64_t> ParseNumber(const std::string& text, uint64_t limit) {
  // A "0x" prefix counts only with at least one digit after it; a bare "0x" is passed whole as
  // decimal.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  return ParseDigits(std::string_view(text).substr(hex ? 2 : 0), hex ? 16 : 10, limit);
}

// Appends a two-byte terminator, e.g. "ab" becomes four bytes of text plus two zero bytes.
std::string StringBytes(const std::string& utf8) { return host::Utf16LeBytes(host::Utf8ToUtf16(utf8)) + std::string(2, '\0'); }

// The stored bytes of /d DATA for a type; an error message on failure.
std::optional<std::string> EncodeData(uint32_t type, const std::string& data, const std::string& separator,
                                      std::string& error) {
  switch (type) {
    case RegType::kSz:
    case RegType::kExpandSz: return StringBytes(data);
    case RegType::kMultiSz: {
      std::string bytes;
      size_t start = 0;
      // Empty data stores only the final terminator. The items are split on separator; an empty
      // separator keeps the whole data as one item.
      while (!data.empty() && start <= data.size()) {
        size_t end = separator.empty() ? std::string::npos : data.find(separator, start);
        if (end == std::string::npos) end = data.size();
        const std::string item = data.substr(start, end - start);
        // Only an empty item before the end is rejected, e.g. a leading separator. A trailing
        // separator leaves an empty last item, which is skipped.
        if (item.empty() && end < data.size()) {
          error = "Invalid data: REG_MULTI_SZ cannot hold an empty string.";
          return std::nullopt;
        }
        if (!item.empty()) bytes += StringBytes(item);
        // Trace for "a\0b" with the default two-character separator: "a" is taken from 0 to 1,
        // start moves to 3, then "b" runs to the end at 4 and the loop breaks. The bytes are
        // StringBytes("a"), StringBytes("b") and two more zero bytes.
        start = end + separator.size();
        if (end == data.size()) break;
      }
      return bytes + std::string(2, '\0');
    }
    case RegType::kDword:
    case RegType::kQword: {
      const bool dword = type == RegType::kDword;
      // Empty data stores 0. The limit allows 32 bits for REG_DWORD and all 64 for REG_QWORD, so
      // 0x100000000 is refused as a DWORD.
      const std::optional<uint64_t> number = ParseNumber(data.empty() ? "0" : data, dword ? 0xFFFFFFFFull : ~0ull);
      if (!number) {
        error = "Invalid data: \"" + data + "\" is not a " + (dword ? "32" : "64") + "-bit number.";
        return std::nullopt;
      }
      std::string bytes;
      // Stored little-endian, e.g. 0x12345678 becomes 78 56 34 12.
      for (int i = 0; i < (dword ? 4 : 8); ++i) bytes += static_cast<char>((*number >> (8 * i)) & 0xFF);
      return bytes;
    }
    // Reached by REG_BINARY and REG_NONE, since ParseType admits no other type here. Each pair of
    // digits is parsed as "0x" plus the pair, so "0aFF" gives 0x0A 0xFF and empty data gives no
    // bytes.
    default: {
      if (data.size() % 2 != 0) {
        error = "Invalid data: hexadecimal data needs two digits per byte.";
        return std::nullopt;
      }
      std::string bytes;
      for (size_t i = 0; i < data.size(); i += 2) {
        const std::optional<uint64_t> byte = ParseNumber("0x" + data.substr(i, 2), 0xFF);
        if (!byte) {
          error = "Invalid data: \"" + data + "\" is not hexadecimal.";
          return std::nullopt;
        }
        bytes += static_cast<char>(*byte);
      }
      return bytes;
    }
  }
}

// Case-insensitive. Names that the table knows but add cannot write, such as REG_LINK, are refused
// just like unknown ones.
std::optional<uint32_t> ParseType(const std::string& text) {
  const std::string upper = Upper(text);
  for (const TypeName& entry : kTypeNames) {
    if (upper == entry.name) {
      switch (entry.type) {
        case RegType::kNone:
        case RegType::kSz:
        case RegType::kExpandSz:
        case RegType::kBinary:
        case RegType::kDword:
        case RegType::kMultiSz:
        case RegType::kQword: return entry.type;
        default: return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

int Finish() {
  // Closing the machine writes the changes once; a failure is reported here and not again when the
  // process ends.
  if (host::Status status = host::CloseMachine(); !status) return Failure("ERROR: " + status.message());
  std::printf("The operation completed successfully.\n");
  return kExitOk;
}

void Warn(const std::string& message) { std::fprintf(stderr, "WARNING: %s\n", message.c_str()); }

int Query(const KeyName& key, const Options& options) {
  // A broken file may lack what was asked for: that is said instead of "not found".
  const host::Status readable = RegW::Writable(key.root);
  // Problems found when loading the root's registry are printed before any result.
  for (const std::string& warning : RegW::Warnings(key.root)) Warn(warning);
  const auto notFound = [&] { return Failure(readable ? std::string(kNotFound) : "ERROR: " + readable.message()); };
  if (!RegW::KeyExists(key.root, key.Wide())) return notFound();
  // A key that is found is still shown when the root has a problem; that problem becomes a
  // warning.
  if (!readable) Warn(readable.message());
  if (options.valueName) {
    const std::u16string name = host::Utf8ToUtf16(*options.valueName);
    const std::optional<RegW::RawValue> value = RegW::QueryValue(key.root, key.Wide(), name);
    // A missing default value is not an error: it prints as "(value not set)" the way reg.exe
    // does.
    if (!value && !name.empty()) return notFound();
    std::printf("\n%s\n", key.FullName().c_str());
    if (value) {
      PrintValue(name, *value);
    } else {
      std::printf("    (Default)    REG_SZ    (value not set)\n");
    }
    std::printf("\n");
    return kExitOk;
  }
  // /v is handled first, so /s has no effect together with /v or /ve.
  if (options.recursive) {
    QueryTree(key);
    return kExitOk;
  }
  // Without /s this prints the key's values, then after a blank line the full name of each direct
  // subkey.
  PrintKeyValues(key);
  const std::vector<std::u16string> children = RegW::SubKeyNames(key.root, key.Wide());
  if (!children.empty()) std::printf("\n");
  for (const std::u16string& child : children) {
    std::printf("%s\n", KeyName{key.root, key.rootName, ChildName(key.subKey, child)}.FullName().c_str());
  }
  return kExitOk;
}

int Add(const KeyName& key, const Options& options) {
  uint32_t type = RegType::kSz;
  if (options.type) {
    const std::optional<uint32_t> parsed = ParseType(*options.type);
    if (!parsed) return UsageError("Invalid type \"" + *options.type + "\".");
    type = *parsed;
  }
  // Checked after the type is resolved, so /s and /t may come in either order.
  if (options.separator && type != RegType::kMultiSz) return UsageError("Invalid syntax: /s is for REG_MULTI_SZ only.");
  std::string error;
  // The data is validated and encoded before the registry is touched, so bad /d text changes
  // nothing and exits as a usage error.
  const std::optional<std::string> bytes =
      EncodeData(type, options.data.value_or(""), options.separator.value_or("\\0"), error);
  if (!bytes) return UsageError(error);
  if (host::Status writable = RegW::Writable(key.root); !writable) return Failure("ERROR: " + writable.message());
  if (key.subKey.empty() && key.root != RootKey::kUsers) {
    // A root key exists already; only its values can be set.
  } else if (!RegW::CreateKey(key.root, key.Wide())) {
    return Failure("ERROR: Cannot create the key \"" + key.FullName() + "\".");
  }
  // Without /v or /ve, data or a type sets the default value, as reg.exe does; a bare key is created.
  if (!options.valueName && !options.data && !options.type) return Finish();
  // Data or /t without /v or /ve lands on the default value through the empty name.
  const std::u16string name = host::Utf8ToUtf16(options.valueName.value_or(""));
  // The prompt appears only when the value already exists; /f skips it.
  if (!options.force && RegW::QueryValue(key.root, key.Wide(), name)) {
    const std::string shown = name.empty() ? "(Default)" : *options.valueName;
    if (!Confirm("Value " + shown + " exists, overwrite")) return Failure("The operation was cancelled.");
  }
  if (!RegW::SetValue(key.root, key.Wide(), name, type, *bytes)) {
    return Failure("ERROR: Cannot set the value in \"" + key.FullName() + "\".");
  }
  return Finish();
}

int Delete(const KeyName& key, const Options& options) {
  // Existence is checked before writability, so a missing key reports "not found" even on a root
  // that cannot be changed.
  if (!RegW::KeyExists(key.root, key.Wide())) return Failure(kNotFound);
  if (host::Status writable = RegW::Writable(key.root); !writable) return Failure("ERROR: " + writable.message());
  if (options.valueName) {
    const std::u16string name = host::Utf8ToUtf16(*options.valueName);
    // The value must exist, the default value included, before confirmation is asked.
    if (!RegW::QueryValue(key.root, key.Wide(), name)) return Failure(kNotFound);
    const std::string shown = name.empty() ? "(Default)" : *options.valueName;
    if (!options.force && !Confirm("Delete the registry value " + shown)) return Failure("The operation was cancelled.");
    if (!RegW::DeleteValue(key.root, key.Wide(), name)) return Failure("ERROR: Cannot delete the value.");
    return Finish();
  }
  if (options.allValues) {
    if (!options.force && !Confirm("Delete all values under the registry key " + key.FullName())) {
      return Failure("The operation was cancelled.");
    }
    // Only values are removed; subkeys stay. The loop stops at the first failure.
    for (const std::u16string& name : RegW::ValueNames(key.root, key.Wide())) {
      if (!RegW::DeleteValue(key.root, key.Wide(), name)) return Failure("ERROR: Cannot delete a value.");
    }
    return Finish();
  }
  // Refuses a path with no component and, under HKEY_USERS, also its direct children.
  if (host::SplitKeyPath(key.Wide()).empty() || (key.root == RootKey::kUsers && host::SplitKeyPath(key.Wide()).size() == 1)) {
    return Failure("ERROR: A root key cannot be deleted.");
  }
  if (!options.force && !Confirm("Permanently delete the registry key " + key.FullName())) {
    return Failure("The operation was cancelled.");
  }
  if (!RegW::DeleteTree(key.root, key.Wide())) return Failure("ERROR: Cannot delete the key \"" + key.FullName() + "\".");
  return Finish();
}

}  // namespace

int RunReg(Arguments args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return kExitOk;
  }
  if (args.size() < 2) return UsageError("Invalid syntax: a verb and a key are needed.");
  // The verb is matched case-insensitively (ASCII), e.g. "QUERY" works.
  const std::string verb = [&] {
    std::string lower = args[0];
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower;
  }();
  if (verb != "query" && verb != "add" && verb != "delete") return UsageError("Unknown verb \"" + args[0] + "\".");
  const std::optional<KeyName> key = ParseKey(args[1]);
  if (!key) return UsageError("Invalid key name \"" + args[1] + "\".");
  Options options;
  // Everything after the verb and key is an option. Parsing finishes before the machine is opened,
  // so a syntax error never touches the registry.
  if (const std::optional<std::string> error = ParseOptions(args.subspan(2), verb, options)) return UsageError(*error);

  if (host::Status opened = host::OpenDefaultMachine(); !opened) return Failure("ERROR: " + opened.message());
  if (verb == "query") return Query(*key, options);
  if (verb == "add") return Add(*key, options);
  return Delete(*key, options);
}

}  // namespace tessaly::tools
