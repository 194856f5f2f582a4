/*
 * Implements case-insensitive lookup for INI section lines and section lists. TSectionLines keeps
 * lines in slots and indexes entry names in an open-addressed hash table; each bucket chains the
 * slots sharing its name in line order through next_, so the chain head is the first match. That
 * index is rebuilt when the ANSI code page changes and after compaction. TSectionList maps each
 * section name's locale sort key to its ascending indexes, rebuilding that map after deletions or
 * a code page change.
 */
#include "support/SectionList.h"

#include <algorithm>
#include <utility>

#include "platform/Codepage.h"
#include "platform/Collation.h"

namespace tessaly {

namespace {

// FNV-1a over the upper-cased bytes (trail bytes as they are), then mixed so that the low bits
// serve as a table index.
uint32_t NameHash(std::string_view name) {
  const host::AnsiCaseTables& table = host::CurrentAnsiCaseTables();
  uint32_t hash = 2166136261u;
  bool trail = false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // A byte the table marks as lead makes the next byte a trail byte, hashed raw because
    // upper-casing applies only to single or lead bytes; a lead-marked byte in trail position does
    // not start a new pair.
    hash ^= trail ? byte : static_cast<unsigned char>(table.upper[byte]);
    hash *= 16777619u;
    trail = !trail && table.lead[byte];
  }
  // Final mixing spreads the high bits into the low bits, which the table mask alone uses.
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return hash;
}

// host::AnsiSameText without a call per character.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const host::AnsiCaseTables& table = host::CurrentAnsiCaseTables();
  bool trail = false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // Differing bytes in trail position mismatch outright; elsewhere they match if their
    // upper-case forms do.
    if (x != y && (trail || table.upper[x] != table.upper[y])) return false;
    trail = !trail && table.lead[x];
  }
  return true;
}

}  // namespace

// Without "=", find gives npos and substr returns the whole line.
std::string_view IniLineName(std::string_view line) { return line.substr(0, line.find('=')); }

std::string_view IniLineValue(std::string_view line) {
  const size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

// --- TSectionLines ---

void TSectionLines::FollowCodePage() const {
  if (codePage_ != host::AnsiCodePage()) RebuildIndex();
}

size_t TSectionLines::FindBucket(std::string_view name, uint32_t hash) const {
  // Before the first insert the table has no storage, so every name is absent.
  if (buckets_.empty()) return kNoBucket;
  const size_t mask = buckets_.size() - 1;
  // The loop always ends because InsertBucket keeps the table at most 70% full, leaving an empty
  // bucket.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Bucket& bucket = buckets_[i];
    if (bucket.first == kNoSlot) return kNoBucket;
    if (bucket.hash == hash && SameName(IniLineName(lines_[bucket.first]), name)) return i;
  }
}

// Places a bucket for a name that is not in the table yet, growing the table first when needed.
void TSectionLines::InsertBucket(Bucket bucket) const {
  // Growth check: with 16 buckets, inserting the 12th name gives 120 > 112 and doubles to 32; an
  // empty table gets 16.
  if ((usedBuckets_ + 1) * 10 > buckets_.size() * 7) {
    // Old buckets are reinserted into the doubled table; that nested insertion never grows it
    // again.
    std::vector<Bucket> old(std::max<size_t>(16, buckets_.size() * 2));
    old.swap(buckets_);
    usedBuckets_ = 0;
    for (const Bucket& moved : old) {
      if (moved.first != kNoSlot) InsertBucket(moved);
    }
  }
  const size_t mask = buckets_.size() - 1;
  size_t i = bucket.hash & mask;
  while (buckets_[i].first != kNoSlot) i = (i + 1) & mask;
  buckets_[i] = bucket;
  ++usedBuckets_;
}

// Empties a bucket and moves later buckets of its probe run back, so no run has a gap.
void TSectionLines::EraseBucket(size_t index) {
  const size_t mask = buckets_.size() - 1;
  size_t hole = index;
  // Backward-shift deletion, mask 15: hole 3, bucket at 5 with home 3 moves into 3 and the hole
  // becomes 5; a bucket at 4 with home 4 stays.
  for (size_t i = (hole + 1) & mask; buckets_[i].first != kNoSlot; i = (i + 1) & mask) {
    const size_t home = buckets_[i].hash & mask;
    // The bucket may move into the hole unless its home lies cyclically in (hole, i].
    const bool homeAfterHole = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    // Wrapped case: hole 14, i 1, home 15 lies in (14, 1] and stays; home 13 moves.
    if (!homeAfterHole) {
      buckets_[hole] = buckets_[i];
      hole = i;
    }
  }
  buckets_[hole] = Bucket{};
  --usedBuckets_;
}

// Walking slots in order makes every chain follow line order; const because the index fields are
// mutable.
void TSectionLines::RebuildIndex() const {
  codePage_ = host::AnsiCodePage();
  buckets_.clear();
  usedBuckets_ = 0;
  for (size_t slot = 0; slot < lines_.size(); ++slot) {
    // next_ is reset for every slot, dead and kept ones included, so no stale link survives.
    next_[slot] = kNoSlot;
    if (alive_[slot] != kEntry) continue;
    const std::string_view name = IniLineName(lines_[slot]);
    const uint32_t hash = NameHash(name);
    const size_t found = FindBucket(name, hash);
    const auto current = static_cast<uint32_t>(slot);
    if (found == kNoBucket) {
      InsertBucket(Bucket{hash, current, current});
    } else {
      // A later slot with a known name joins the tail of that name's chain.
      next_[buckets_[found].last] = current;
      buckets_[found].last = current;
    }
  }
}

const std::string* TSectionLines::Find(std::string_view name) const {
  FollowCodePage();
  const size_t found = FindBucket(name, NameHash(name));
  return found == kNoBucket ? nullptr : &lines_[buckets_[found].first];
}

void TSectionLines::AppendHashed(std::string line, uint32_t hash) {
  const auto slot = static_cast<uint32_t>(lines_.size());
  lines_.push_back(std::move(line));
  alive_.push_back(kEntry);
  next_.push_back(kNoSlot);
  ++live_;
  // The name is taken from the stored line, because the argument has been moved from.
  const size_t found = FindBucket(IniLineName(lines_[slot]), hash);
  if (found == kNoBucket) {
    InsertBucket(Bucket{hash, slot, slot});
  } else {
    next_[buckets_[found].last] = slot;
    buckets_[found].last = slot;
  }
}

// Blank lines become slots only when a later line arrives, so blanks ending a section stay after
// entries appended afterwards.
void TSectionLines::PlaceTrailingBlanks() {
  for (; trailingBlanks_ > 0; --trailingBlanks_) {
    lines_.emplace_back();
    alive_.push_back(kKept);
    next_.push_back(kNoSlot);
    ++kept_;
  }
}

void TSectionLines::Keep(std::string line) {
  if (line.empty()) {
    ++trailingBlanks_;
    return;
  }
  PlaceTrailingBlanks();
  lines_.push_back(std::move(line));
  alive_.push_back(kKept);
  next_.push_back(kNoSlot);
  ++kept_;
  // Only non-empty kept lines count as comments, which HasText reads.
  ++comments_;
}

void TSectionLines::Append(std::string line) {
  PlaceTrailingBlanks();
  // Hashing after FollowCodePage makes the new hash use the same case rules as the rebuilt index.
  FollowCodePage();
  const uint32_t hash = NameHash(IniLineName(line));
  AppendHashed(std::move(line), hash);
}

bool TSectionLines::Write(std::string_view name, std::string line) {
  FollowCodePage();
  const uint32_t hash = NameHash(name);
  const size_t found = FindBucket(name, hash);
  if (found == kNoBucket) {
    // A name holding "=" is not the name part of its line: hash the line's own name part.
    // (Hashed before the line is moved into the call: arguments have no order of evaluation.)
    const std::string_view lineName = IniLineName(line);
    // Example: name "a=b" and line "a=b=c" give the line name "a", whose length differs, so it is
    // hashed anew. Unlike Append, trailing blanks are not placed first, so they stay after the new
    // line.
    const uint32_t lineHash = lineName.size() == name.size() ? hash : NameHash(lineName);
    AppendHashed(std::move(line), lineHash);
    return true;
  }
  std::string& current = lines_[buckets_[found].first];
  // Identical text counts as no change.
  if (current == line) return false;
  current = std::move(line);
  return true;
}

bool TSectionLines::Remove(std::string_view name) {
  FollowCodePage();
  const size_t found = FindBucket(name, NameHash(name));
  if (found == kNoBucket) return false;
  const uint32_t slot = buckets_[found].first;
  // Removing a name's last line frees its bucket; otherwise the next chained slot becomes the
  // first, and last stays.
  if (next_[slot] == kNoSlot) {
    EraseBucket(found);
  } else {
    buckets_[found].first = next_[slot];
  }
  alive_[slot] = kDead;
  // Swapping with an empty string releases the removed line's storage.
  std::string().swap(lines_[slot]);
  --live_;
  CompactIfSparse();
  return true;
}

void TSectionLines::CompactIfSparse() {
  const size_t used = live_ + kept_;
  const size_t dead = lines_.size() - used;
  // Compacts only with at least 64 dead slots outnumbering the used ones: 100 used and 101 dead
  // compact, 10 used and 60 dead do not.
  if (dead < 64 || dead <= used) return;
  size_t moved = 0;
  for (size_t slot = 0; slot < lines_.size(); ++slot) {
    if (alive_[slot] == kDead) continue;
    if (moved != slot) {
      // next_ is not moved, because RebuildIndex recomputes every link from the new slots.
      lines_[moved] = std::move(lines_[slot]);
      alive_[moved] = alive_[slot];
    }
    ++moved;
  }
  lines_.resize(moved);
  alive_.resize(moved);
  next_.resize(moved);
  RebuildIndex();
}

// With no buckets, FindBucket answers absent until the next insert allocates a table.
void TSectionLines::Clear() {
  lines_.clear();
  alive_.clear();
  next_.clear();
  buckets_.clear();
  usedBuckets_ = 0;
  live_ = 0;
  kept_ = 0;
  comments_ = 0;
  trailingBlanks_ = 0;
}

std::vector<std::string> TSectionLines::Lines() const {
  std::vector<std::string> lines;
  // live_ is exactly the number of entries ForEach visits.
  lines.reserve(live_);
  ForEach([&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}

// --- TSectionList ---

void TSectionList::FollowCodePage() const {
  if (codePage_ != host::AnsiCodePage()) RebuildIndex();
}

int TSectionList::Add(std::string name) {
  FollowCodePage();
  const int index = Count();
  // Indexes are appended in increasing order, keeping each vector sorted for Find's lower_bound.
  index_[host::CompareStringSortKey(name)].push_back(index);
  entries_.push_back(Entry{std::move(name), std::make_unique<TSectionLines>()});
  return index;
}

int TSectionList::Find(std::string_view name, int start) const {
  FollowCodePage();
  const auto found = index_.find(host::CompareStringSortKey(name));
  if (found == index_.end()) return -1;
  const std::vector<int>& positions = found->second;
  const auto atOrAfter = std::lower_bound(positions.begin(), positions.end(), start);
  // With no position at or after start, the search wraps to the lowest: positions {2, 7} give 7
  // for start 5 and 2 for start 8.
  return atOrAfter != positions.end() ? *atOrAfter : positions.front();
}

int TSectionList::IndexOf(std::string_view name) {
  const int index = Find(name, searchPosition_);
  // A miss leaves the remembered position unchanged.
  if (index >= 0) searchPosition_ = index;
  return index;
}

void TSectionList::Delete(int index) {
  // Erasing shifts every later index down, so the whole map is rebuilt.
  entries_.erase(entries_.begin() + index);
  RebuildIndex();
}

void TSectionList::DeleteMarked(const std::vector<bool>& marked) {
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Sections beyond the end of marked are kept.
    if (i < marked.size() && marked[i]) continue;
    if (kept != i) entries_[kept] = std::move(entries_[i]);
    ++kept;
  }
  entries_.resize(kept);
  RebuildIndex();
}

void TSectionList::Clear() {
  entries_.clear();
  index_.clear();
  searchPosition_ = 0;
}

void TSectionList::RebuildIndex() const {
  codePage_ = host::AnsiCodePage();
  index_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Names with equal sort keys share one vector, filled in ascending index order.
    index_[host::CompareStringSortKey(entries_[i].name)].push_back(static_cast<int>(i));
  }
}

}  // namespace tessaly
