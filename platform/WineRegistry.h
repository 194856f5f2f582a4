// One Wine registry file (system.reg, user.reg, userdef.reg) in memory, loaded and saved in Wine's
// own text format.
//
// Names are held as UTF-16, data as the raw bytes the value holds (UTF-16LE for string types), so
// nothing is lost between the file and the engine. Keys and values are kept sorted the way Wine
// sorts them (unit by unit on the lower-case form, a prefix first), so a save writes them in Wine's
// canonical order.
//
// A save changes nothing it does not have to: a key block that was not touched is written back with
// its original lines, and so is an untouched value inside a changed key. Changed and new blocks are
// written in Wine's canonical form at their sorted position. Since Wine's own files are canonical, a
// Wine file that is loaded and saved again stays byte for byte the same except where it changed.
//
// Loading follows Wine's loader: it accepts any key order, CRLF, comments, missing times, unknown
// options and duplicates. Lines Wine would skip (unrecognised input, a malformed key or value name,
// a value without key) and a bad header or "#arch" are problems: they are reported as
// "file:line: message", and a file with problems becomes read-only, so that Tessaly never writes
// over what it could not read. Malformed value data becomes REG_NONE with no data, as in Wine, but
// its original line is kept and written back unchanged; such lines, and REG_DWORD data that Wine
// reads as 0 or cuts to 32 bits, are warnings. A file whose header line ends in CRLF is written
// back with CRLF on every line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::host {

// FILETIME (100 ns units since 1601-01-01 UTC) of the Unix epoch.
inline constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;
// The longest key name Wine accepts, in UTF-16 units.
inline constexpr size_t kMaxKeyNameLength = 256;

// Wine's name order: UTF-16 unit by unit on the lower-case form; a prefix sorts first.
int WineCompareNames(std::u16string_view a, std::u16string_view b);

// The string escapes of Wine's files, exposed for the tools and tests.
namespace wineformat {
// Writes `text` as Wine's dump_strW does: non-ASCII as \x escapes, control characters as C or octal
// escapes, a backslash and the two characters of `escapes` after a backslash. A NUL that is the last
// unit is not written.
std::string EscapeString(std::u16string_view text, std::string_view escapes);
// Reads an escaped string up to the first unescaped `end` as Wine's parse_strW does. Answers the
// number of characters consumed including `end`, or nothing when `end` never comes.
std::optional<size_t> ParseString(std::string_view text, char end, std::u16string& out);
}  // namespace wineformat

struct WineValue {
  std::u16string name;  // empty for the default value
  uint32_t type = 0;
  std::string data;     // the raw bytes
  std::string text;     // the value's lines as loaded; empty once the value changed
};

class WineKey {
 public:
  WineKey(std::u16string name, WineKey* parent) : name_(std::move(name)), parent_(parent) {}
  WineKey(const WineKey&) = delete;
  WineKey& operator=(const WineKey&) = delete;
  ~WineKey();

  const std::u16string& name() const { return name_; }
  WineKey* parent() const { return parent_; }
  // FILETIME of the last change.
  uint64_t modified() const { return modified_; }
  const std::optional<std::u16string>& className() const { return className_; }
  bool isLink() const { return link_; }
  const std::vector<WineValue>& values() const { return values_; }
  const std::vector<std::unique_ptr<WineKey>>& subkeys() const { return subkeys_; }

  // Lookups without regard to case; nullptr when missing.
  WineKey* FindSubkey(std::u16string_view name) const;
  const WineValue* FindValue(std::u16string_view name) const;

 private:
  friend class WineRegistryFile;
  friend class WineRegistryParser;

  size_t SubkeyPosition(std::u16string_view name) const;  // lower bound
  size_t ValuePosition(std::u16string_view name) const;   // lower bound
  WineKey& AddSubkey(std::u16string name);                // the name must be new
  WineValue& PutValue(std::u16string_view name);          // found or inserted

  std::u16string name_;
  WineKey* parent_;
  uint64_t modified_ = 0;
  std::optional<std::u16string> className_;
  bool link_ = false;
  std::vector<WineValue> values_;
  std::vector<std::unique_ptr<WineKey>> subkeys_;
  // The key's block as loaded ("[...]" line up to its last line); empty once the key changed, and
  // for keys the file only implied.
  std::string block_;
  bool changed_ = false;  // write the block in canonical form
};

// One change made through a file's methods. A file keeps its changes until it is saved, so that
// they can be made again on a newer copy of the file that another process saved meanwhile.
struct WineChange {
  enum class Kind : uint8_t { kCreateKey, kDeleteKey, kDeleteTree, kSetValue, kDeleteValue };
  Kind kind = Kind::kCreateKey;
  std::u16string keyPath;  // below the file's root, "\" between names
  std::u16string name;     // the value's name
  uint32_t type = 0;
  std::string data;
};

class WineRegistryFile {
 public:
  using Clock = uint64_t (*)();  // the current FILETIME

  // An empty file whose header names `rootPath` ("REGISTRY\Machine", "REGISTRY\User\.Default").
  explicit WineRegistryFile(std::u16string rootPath);
  WineRegistryFile(WineRegistryFile&&) = default;
  WineRegistryFile& operator=(WineRegistryFile&&) = default;

  // Reads a file's text. `fileName` names the file in problem reports ("user.reg:17: ...").
  static WineRegistryFile Parse(std::string_view text, std::string_view fileName, std::u16string rootPath,
                                Clock clock = nullptr);
  // The file's text: the canonical header, then the keys in order (see the top of this file).
  // `fallbackArch` is written when the file declared no "#arch" ("win64", "win32", or "" for none).
  std::string Serialize(std::string_view fallbackArch) const;

  // Problems found while loading ("user.reg:17: Malformed value name"); a file with problems is
  // read-only.
  const std::vector<std::string>& problems() const { return problems_; }
  bool writable() const { return problems_.empty(); }
  // Lines Wine reads without complaint but not as they say ("user.reg:9: Malformed REG_DWORD data
  // \"xyz\", read as 0x00000000"): the values are kept as Wine reads them and the file stays writable,
  // but a reader should be told.
  const std::vector<std::string>& warnings() const { return warnings_; }
  // Records a problem found outside the file's text (an unreadable file, a mismatched architecture).
  void AddProblem(std::string problem) { problems_.push_back(std::move(problem)); }
  // Changed since it was loaded or last marked saved.
  bool changed() const { return changed_; }
  void MarkSaved() {
    changed_ = false;
    changes_.clear();
  }
  // The key and value changes since it was loaded or last marked saved, in the order made.
  const std::vector<WineChange>& changes() const { return changes_; }
  // Makes the changes again on this file, in order. A change whose key is gone here is dropped,
  // as a change to a key that another process deleted first would fail. Answers how many were
  // dropped.
  size_t Replay(const std::vector<WineChange>& changes);
  // "win32", "win64", or empty when the file declares no architecture.
  const std::string& arch() const { return arch_; }
  void SetArch(std::string arch);
  void SetClock(Clock clock) { clock_ = clock; }
  // Drops the kept original lines, so that the next save writes every key in canonical form (keys
  // the file only implied stay implicit; times are kept).
  void ForgetOriginalText();

  WineKey& root() { return *root_; }
  const WineKey& root() const { return *root_; }
  // Keys by path below the root, "\" between names; an empty path is the root.
  WineKey* FindKey(std::u16string_view path) const;
  // Creates the key and the keys above it as the server does (each new key touches its parent).
  // nullptr when the file is read-only or a name is longer than kMaxKeyNameLength.
  WineKey* CreateKey(std::u16string_view path);
  // Deletes a key that has no sub keys; the root cannot be deleted.
  bool DeleteKey(WineKey& key);
  // Deletes a key with every key below it, deepest first and without recursing, so that a tree of
  // any depth goes. It is kept as one change: a change per key would hold each deleted key's whole
  // path, which grows with the square of a deep tree's depth.
  bool DeleteTree(WineKey& key);
  // Sets a value; the same type and data again changes nothing, as in Wine.
  bool SetValue(WineKey& key, std::u16string_view name, uint32_t type, std::string_view data);
  bool DeleteValue(WineKey& key, std::u16string_view name);

 private:
  friend class WineRegistryParser;
  void Touch(WineKey& key);
  uint64_t Now() const;
  void Record(WineChange::Kind kind, const WineKey& key, std::u16string_view name = {}, uint32_t type = 0,
              std::string_view data = {});

  std::u16string rootPath_;
  std::unique_ptr<WineKey> root_;
  std::vector<std::string> problems_;
  std::vector<std::string> warnings_;
  // The file's lines ended in CRLF: it is written back so, every line alike. Wine reads either.
  bool crlf_ = false;
  std::string arch_;
  bool changed_ = false;
  std::vector<WineChange> changes_;
  bool recording_ = true;  // off while DeleteTree removes the keys its one change stands for
  Clock clock_ = nullptr;
};

// Splits a registry path at "\", skipping empty names (a leading, trailing or doubled backslash).
std::vector<std::u16string_view> SplitKeyPath(std::u16string_view path);

}  // namespace tessaly::host
