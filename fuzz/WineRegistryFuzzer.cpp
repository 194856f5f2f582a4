// Wine's registry files: load, save, load the saved text again, change one key and save again.
// What the file holds must survive a save unchanged, and a change must touch its own key's block
// only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/WineRegistry.h"
#include "platform/Registry.h"

using namespace tessaly;
using host::WineKey;
using host::WineRegistryFile;

namespace {

constexpr char16_t kRootPath[] = u"REGISTRY\\Machine";
constexpr uint64_t kFixedTime = host::kUnixEpochFileTime + 17'000'000'000'000'000ULL;

uint64_t FixedClock() { return kFixedTime; }

WineRegistryFile Load(std::string_view text) {
  return WineRegistryFile::Parse(text, "fuzz.reg", kRootPath, &FixedClock);
}

// How two keys differ, ignoring their sub keys' content; empty when they do not. Times are left
// out: a key written without one (or only implied) takes a time from the order of the blocks, which
// a save sorts; the text of a block kept as it was is compared byte for byte instead.
std::string KeyDifference(const WineKey& a, const WineKey& b) {
  // A key takes the spelling of the block that first names it, and a save sorts the blocks.
  if (host::WineCompareNames(a.name(), b.name()) != 0) return "name";
  if (a.className() != b.className()) return "class";
  if (a.isLink() != b.isLink()) return "link";
  if (a.values().size() != b.values().size()) return "value count";
  if (a.subkeys().size() != b.subkeys().size()) return "sub key count";
  for (size_t i = 0; i < a.values().size(); ++i) {
    const host::WineValue& x = a.values()[i];
    const host::WineValue& y = b.values()[i];
    if (x.name != y.name || x.type != y.type || x.data != y.data) return "value " + std::to_string(i);
  }
  return {};
}

// How the trees differ: the first key whose names or values are not the same; empty when they hold
// the same keys and values, in the same order.
std::string TreeDifference(const WineKey& a, const WineKey& b) {
  std::vector<std::pair<const WineKey*, const WineKey*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (std::string difference = KeyDifference(*x, *y); !difference.empty()) {
      return "key '" + std::string(x->name().begin(), x->name().end()) + "': " + difference;
    }
    for (size_t i = 0; i < x->subkeys().size(); ++i) {
      pending.emplace_back(x->subkeys()[i].get(), y->subkeys()[i].get());
    }
  }
  return {};
}

// The keys of the tree in depth-first order, the root first.
std::vector<WineKey*> AllKeys(WineKey& root) {
  std::vector<WineKey*> keys;
  std::vector<WineKey*> pending{&root};
  while (!pending.empty()) {
    WineKey* key = pending.back();
    pending.pop_back();
    keys.push_back(key);
    for (auto it = key->subkeys().rbegin(); it != key->subkeys().rend(); ++it) pending.push_back(it->get());
  }
  return keys;
}

// A block without the line breaks at its end: the blank line between two blocks belongs to neither.
std::string_view WithoutFinalBreaks(std::string_view block) {
  while (!block.empty() && (block.back() == '\n' || block.back() == '\r')) block.remove_suffix(1);
  return block;
}

// Whether the loader reads the line after `line` as more hex data: hex data goes on after a
// backslash, whatever else stands behind it on the line.
bool ContinuesHexData(std::string_view line, bool isContinuation) {
  if (isContinuation) return line.find('\\') != std::string_view::npos;
  const size_t first = line.find_first_not_of(" \t\r\v\f");
  if (first == std::string_view::npos || (line[first] != '"' && line[first] != '@')) return false;
  const size_t hex = line.find("=hex");
  return hex != std::string_view::npos && line.find('\\', hex) != std::string_view::npos;
}

// The saved text cut into the header and one block per key, each starting with its "[" line (after
// blanks, as the loader reads it); a line that continues hex data is part of its value.
std::vector<std::string_view> Blocks(std::string_view text) {
  std::vector<std::string_view> blocks;
  size_t start = 0;
  bool continued = false;  // the previous line asked for the next one as its continuation
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    const size_t first = text.find_first_not_of(" \t\r\v\f", at);
    if (!continued && first < next && text[first] == '[' && at != start) {
      blocks.push_back(WithoutFinalBreaks(text.substr(start, at - start)));
      start = at;
    }
    const std::string_view line = text.substr(at, (end == std::string_view::npos ? text.size() : end) - at);
    continued = ContinuesHexData(line, continued);
    at = next;
  }
  blocks.push_back(WithoutFinalBreaks(text.substr(start)));
  return blocks;
}

// `b` is `a` with one key's block replaced or added: everything else kept, in order.
bool DiffersInOneBlock(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> before = Blocks(a);
  const std::vector<std::string_view> after = Blocks(b);
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  return before.size() - head - tail <= 1 && after.size() - head - tail <= 1;
}

// Whether a key, value or class name ends in a NUL. Wine writes names without their final NUL (it
// takes it for a string's terminator), so such a name comes back shorter after a save, in Wine as
// here; a file holds one only when it was written by hand.
bool HasNameEndingInNul(WineKey& root) {
  const auto endsInNul = [](std::u16string_view name) { return !name.empty() && name.back() == u'\0'; };
  for (const WineKey* key : AllKeys(root)) {
    if (endsInNul(key->name()) || (key->className() && endsInNul(*key->className()))) return true;
    for (const host::WineValue& value : key->values()) {
      if (endsInNul(value.name)) return true;
    }
  }
  return false;
}

// Loading the saved text gives the same tree, and saving that gives the same text.
void CheckReload(const WineRegistryFile& file, const std::string& saved) {
  const WineRegistryFile reloaded = Load(saved);
  if (!reloaded.writable()) fuzz::Fail("the saved text has problems: " + reloaded.problems().front());
  if (const std::string difference = TreeDifference(file.root(), reloaded.root()); !difference.empty()) {
    fuzz::Fail("the saved text reads back as another tree (" + difference + "); saved:\n" + saved);
  }
  if (reloaded.Serialize("") != saved) fuzz::Fail("the saved text saves differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WineRegistryFile file = Load(fuzz::AsText(data, size));
  const std::string saved = file.Serialize("");
  if (!file.writable() || HasNameEndingInNul(file.root())) return 0;
  CheckReload(file, saved);

  // One value set on one key, chosen by the input.
  const std::vector<WineKey*> keys = AllKeys(file.root());
  size_t choice = size;
  for (size_t i = 0; i < size; i += 64) choice = choice * 31 + data[i];
  WineKey& key = *keys[choice % keys.size()];
  static constexpr char kData[] = {'f', 0, 'u', 0, 'z', 0, 'z', 0, 0, 0};
  if (!file.SetValue(key, u"Fuzz", host::RegType::kSz, std::string_view(kData, sizeof kData))) {
    fuzz::Fail("a value cannot be set on a key that was loaded");
  }
  const std::string changed = file.Serialize("");
  if (!DiffersInOneBlock(saved, changed)) {
    fuzz::Fail("a change touched more than its own key; before:\n" + saved + "\nafter:\n" + changed);
  }
  CheckReload(file, changed);
  return 0;
}
