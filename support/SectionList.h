// The in-memory content of an INI file: the sections in file order, each with its name=value lines.
//
// Both lists answer lookups by name without regard to case through an index kept beside the lines,
// so a section of 100,000 lines (an uninstall log's "CopyFiles") costs no scan per read or write.
// Lookups keep the first-match rule of a scan in line order; the line order itself never changes
// except by appending and removing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaly {

// The name part of an INI line: the text before the first "=", the whole line when it has none.
std::string_view IniLineName(std::string_view line);
// The value part: the text after the first "=", empty when there is none.
std::string_view IniLineValue(std::string_view line);

// One section's lines. Names compare without regard to case (ANSI upper case of the machine's code
// page); when several lines share a name, the first one in line order is the one found, written
// and removed.
//
// Beside its name=value lines (the entries) a section keeps the comment and blank lines of its
// file where they stood, so that a rewritten file keeps them; they take no part in lookups, counts
// or copies. Blank lines at the end of the section stay at its end: entries appended later go
// before them.
class TSectionLines {
 public:
  // The entries.
  size_t Count() const { return live_; }
  bool Empty() const { return live_ == 0; }
  // True when the section has something to write: an entry or a comment line.
  bool HasText() const { return live_ > 0 || comments_ > 0; }

  // The first line whose name part equals `name`, or nullptr. The pointer lives until the next
  // change of this list.
  const std::string* Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }

  // Appends an entry at the end (after the blank lines kept so far).
  void Append(std::string line);
  // Appends a comment or blank line (empty) at the end.
  void Keep(std::string line);
  // Makes `line` the first line named `name`: replaces that line when its text differs, appends
  // `line` when there is none. `name` must be the name part of `line` (a name holding "=" is never
  // found, so such a line is always appended). True when anything changed.
  bool Write(std::string_view name, std::string line);
  // Removes the first line named `name`; false when there is none.
  bool Remove(std::string_view name);
  void Clear();

  // Calls visit(const std::string&) for each entry in order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (size_t slot = 0; slot < lines_.size(); ++slot) {
      if (alive_[slot] == kEntry) visit(lines_[slot]);
    }
  }
  // Calls visit(const std::string&) for each entry and each kept comment or blank line, in order.
  template <typename Visit>
  void ForEachWritten(Visit&& visit) const {
    for (size_t slot = 0; slot < lines_.size(); ++slot) {
      if (alive_[slot] != kDead) visit(lines_[slot]);
    }
    const std::string blank;
    for (size_t i = 0; i < trailingBlanks_; ++i) visit(blank);
  }
  // A copy of the entries in order.
  std::vector<std::string> Lines() const;

 private:
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  // alive_ per slot: a removed entry, an entry, a kept comment or blank line.
  static constexpr uint8_t kDead = 0;
  static constexpr uint8_t kEntry = 1;
  static constexpr uint8_t kKept = 2;
  // One name of the index: its hash and the first and last of its lines, which are chained in
  // line order through next_. An empty bucket has first == kNoSlot.
  struct Bucket {
    uint32_t hash = 0;
    uint32_t first = kNoSlot;
    uint32_t last = kNoSlot;
  };
  static constexpr size_t kNoBucket = SIZE_MAX;

  size_t FindBucket(std::string_view name, uint32_t hash) const;
  void AppendHashed(std::string line, uint32_t hash);
  void InsertBucket(Bucket bucket) const;
  void EraseBucket(size_t index);
  void RebuildIndex() const;
  void FollowCodePage() const;
  void CompactIfSparse();
  // Puts the blank lines kept at the end into slots, before a line that follows them in the file.
  void PlaceTrailingBlanks();

  // Removed lines leave a dead slot behind, so the slots of the other lines stay put; the storage
  // is compacted once dead slots outnumber the live ones.
  std::vector<std::string> lines_;
  std::vector<uint8_t> alive_;
  size_t live_ = 0;         // entries
  size_t kept_ = 0;         // kept comment and blank lines in slots
  size_t comments_ = 0;     // of which comments
  size_t trailingBlanks_ = 0;  // blank lines after the last slot
  // The index: open addressing with linear probing over a power-of-two table that is at most
  // 70% full. Names are compared against the lines themselves, so the index holds no strings.
  // It is rebuilt when the code page (and with it the case rules) changes.
  mutable std::vector<Bucket> buckets_;
  mutable std::vector<uint32_t> next_;  // per slot: the next slot with the same name, or kNoSlot
  mutable size_t usedBuckets_ = 0;
  mutable unsigned codePage_ = 0;
};

// The sections of an INI file in file order, each owning its line list. Section names compare
// as Windows' locale order compares them, without regard to case (host::CompareStringIgnoreCase),
// which unlike the ANSI case rules holds "Straße" and "STRASSE" equal. IndexOf searches from a remembered position to the end, then wraps from
// the start; a hit becomes the new remembered position.
class TSectionList {
 public:
  TSectionList() = default;
  TSectionList(const TSectionList&) = delete;
  TSectionList& operator=(const TSectionList&) = delete;

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Name(int index) const { return entries_[static_cast<size_t>(index)].name; }
  TSectionLines& Lines(int index) { return *entries_[static_cast<size_t>(index)].lines; }
  const TSectionLines& Lines(int index) const {
    return *entries_[static_cast<size_t>(index)].lines;
  }

  // Appends a section with no lines; its index.
  int Add(std::string name);
  // The wrap-around search from the remembered position, which a hit moves; -1 when absent.
  int IndexOf(std::string_view name);
  // The same search from `start`, remembering nothing: the first match at or after `start`, else
  // the first match before it; -1 when absent.
  int Find(std::string_view name, int start) const;
  void ResetSearch() { searchPosition_ = 0; }

  void Delete(int index);
  // Deletes every section whose flag is set, keeping the others in order.
  void DeleteMarked(const std::vector<bool>& marked);
  void Clear();

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<TSectionLines> lines;
  };
  void RebuildIndex() const;
  void FollowCodePage() const;

  std::vector<Entry> entries_;
  // The name's sort key -> the indexes of the sections so named, ascending. Rebuilt when the code
  // page changes.
  mutable std::unordered_map<std::string, std::vector<int>> index_;
  mutable unsigned codePage_ = 0;
  int searchPosition_ = 0;
};

}  // namespace tessaly
