/*
 * Reads and writes Wine registry text files while keeping the original text of everything left
 * unchanged. WineRegistryParser walks the text line by line and builds a tree of WineKey objects,
 * whose sub keys and values are sorted by case-folded names; it stores each key block's raw lines
 * and each value's raw text. Edits through WineRegistryFile mark keys changed, clear their kept
 * text and, while recording is on, log WineChange entries that Replay can apply to another file.
 * Serialize writes unchanged keys back verbatim, renders changed ones in Wine's format, and
 * converts line ends to CRLF when the source used them.
 */
#include "platform/WineRegistry.h"

#include "platform/Codepage.h"
#include "platform/Registry.h"
#include "platform/StringExtras.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace tessaly::host {

namespace {

// Must be the exact first line: Run refuses anything else, and Serialize writes it first.
constexpr std::string_view kHeader = "WINE REGISTRY Version 2";

// Wine lower-cases names with its own table; the C.UTF-8 locale's lower case agrees with it on every
// name a fresh prefix holds.
const std::array<char16_t, 65536>& LowerTable() {
  // Built once on first use and never freed, so the returned reference stays valid for the whole
  // process.
  static const auto* table = [] {
    auto* lower = new std::array<char16_t, 65536>;  // lives for the whole process
    locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    for (uint32_t c = 0; c < 65536; ++c) {
      char16_t result = static_cast<char16_t>(c);
      // ASCII letters are folded directly, so they never depend on the locale. Surrogate units
      // keep themselves, and if the locale cannot be created only ASCII is folded.
      if (c >= 'A' && c <= 'Z') {
        result = static_cast<char16_t>(c + 32);
      } else if (c >= 128 && (c < 0xD800 || c > 0xDFFF) && unicode != static_cast<locale_t>(nullptr)) {
        const wint_t low = towlower_l(static_cast<wint_t>(c), unicode);
        // A lower-case form beyond 16 bits cannot fit a char16_t, so such a character keeps
        // itself.
        if (low < 65536) result = static_cast<char16_t>(low);
      }
      (*lower)[c] = result;
    }
    if (unicode != static_cast<locale_t>(nullptr)) freelocale(unicode);
    return lower;
  }();
  return *table;
}

// A fixed set of blank characters, so the locale cannot change what counts as a blank.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view SkipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return text.substr(i);
}

// pad2 writes a data byte as two digits (10 as 0a); without it a type number is written in its
// shortest form (10 as a).
void AppendHex(std::string& out, unsigned value, bool pad2) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, pad2 ? "%02x" : "%x", value);
  out += buffer;
}

// Decodes one raw UTF-8 sequence at the start of `text` into `out`. Wine's loader drops bytes that do
// not decode and accepts encoded surrogates. Answers the bytes consumed.
size_t DecodeUtf8Into(std::string_view text, std::u16string& out) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte picks the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; any
  // other lead gives 0.
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  // A bad lead, or a sequence cut short by the end of the text, consumes one byte and adds
  // nothing; text must not be empty.
  if (length == 0 || static_cast<size_t>(length) > text.size()) return 1;
  char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (int k = 1; k < length; ++k) {
    const auto trail = static_cast<unsigned char>(text[k]);
    if ((trail & 0xC0) != 0x80) return 1;
    c = (c << 6) | (trail & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms and values past U+10FFFF are dropped the same way: C0 80 decodes to 0, which is
  // below the 2-byte minimum of 0x80.
  if (c < kMinimum[length] || c > 0x10FFFF) return 1;
  // Characters beyond the BMP become a surrogate pair: U+1F600 gives 0xD83D followed by 0xDE00.
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
  return static_cast<size_t>(length);
}



// The system clock in 100-nanosecond units, added to kUnixEpochFileTime.
uint64_t SystemFileTime() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochFileTime + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

// The path of `key` below the file's root, each name escaped for a key line. The names are taken
// from the key upwards and written from the top, so a key of any depth costs no recursion.
void AppendKeyPath(std::string& out, const WineKey& key) {
  std::vector<const WineKey*> path;
  // The root has no parent and is left out, so a key directly under the root gives just its own
  // name.
  for (const WineKey* up = &key; up->parent(); up = up->parent()) path.push_back(up);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    // Names are joined by a doubled backslash, which is how the file format escapes the separator.
    if (it != path.rbegin()) out += "\\\\";
    out += wineformat::EscapeString((*it)->name(), "[]");
  }
}

// Wine's string form applies to string types whose data ends with a NUL unit.
bool IsWrittenAsString(const WineValue& value) {
  // Only types 1, 2 and 7 qualify, and only with an even byte count ending in a 16-bit zero. A
  // type 1 value with the bytes 'A',0,0,0 qualifies; one with 'A',0 does not and is written as
  // hex.
  if (value.type != 1 && value.type != 2 && value.type != 7) return false;
  const std::string& d = value.data;
  return d.size() >= 2 && d.size() % 2 == 0 && d[d.size() - 1] == 0 && d[d.size() - 2] == 0;
}

// Renders one value in Wine's format: the string form, the dword form, or hex bytes wrapped to
// keep lines under about 80 columns.
void AppendCanonicalValue(std::string& out, const WineValue& value) {
  size_t count;
  if (value.name.empty()) {
    out += "@=";
    // count tracks the width of the current line, so the hex form knows when to wrap.
    count = 2;
  } else {
    const std::string name = wineformat::EscapeString(value.name, "\"\"");
    out += '"';
    out += name;
    out += "\"=";
    count = name.size() + 3;
  }
  if (IsWrittenAsString(value)) {
    // Type 1 needs no tag; types 2 and 7 are tagged, as in str(2):.
    if (value.type != 1) {
      out += "str(";
      AppendHex(out, value.type, false);
      out += "):";
    }
    out += '"';
    out += wineformat::EscapeString(Utf16FromLeBytes(value.data), "\"\"");
    out += "\"\n";
    return;
  }
  // The dword form is used only for type 4 data that RegDwordValue accepts; other type 4 data
  // falls through to hex(4):.
  if (const std::optional<uint32_t> dword = value.type == 4 ? RegDwordValue(value.data) : std::nullopt) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "dword:%08x\n", static_cast<unsigned>(*dword));
    out += buffer;
    return;
  }
  const size_t before = out.size();
  if (value.type == 3) {
    out += "hex:";
  } else {
    out += "hex(";
    AppendHex(out, value.type, false);
    out += "):";
  }
  // Adds the tag's width: a value named ab written with hex: starts the count at 5 + 4 = 9.
  count += out.size() - before;
  for (size_t i = 0; i < value.data.size(); ++i) {
    AppendHex(out, static_cast<unsigned char>(value.data[i]), true);
    count += 2;
    if (i + 1 < value.data.size()) {
      out += ',';
      // After a comma, once the width passes 76, the line ends with a backslash and the next line
      // starts with a two-space indent, which becomes its width.
      if (++count > 76) {
        out += "\\\n  ";
        count = 2;
      }
    }
  }
  out += '\n';
}

void AppendKeyHeader(std::string& out, const WineKey& key) {
  out += "\n[";
  AppendKeyPath(out, key);
  char buffer[64];
  // The bracket line carries whole seconds since the Unix epoch. The #time line carries the full
  // 64-bit value in hex: the high half, then the low half as eight digits.
  const int64_t seconds = (static_cast<int64_t>(key.modified()) - static_cast<int64_t>(kUnixEpochFileTime)) / 10000000;
  std::snprintf(buffer, sizeof buffer, "] %u\n#time=%x%08x\n", static_cast<unsigned>(seconds),
                static_cast<unsigned>(key.modified() >> 32), static_cast<unsigned>(key.modified()));
  out += buffer;
  // #class is written only for keys that have a class, and #link only for link keys.
  if (key.className()) {
    out += "#class=\"";
    out += wineformat::EscapeString(*key.className(), "\"\"");
    out += "\"\n";
  }
  if (key.isLink()) out += "#link\n";
}

}  // namespace

// Compares folded units, not code points, so names differing only in case compare equal. A prefix
// sorts first ("ab" before "abc"). The result is a signed difference, not only -1, 0 or 1.
int WineCompareNames(std::u16string_view a, std::u16string_view b) {
  const auto& lower = LowerTable();
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int diff = static_cast<int>(lower[a[i]]) - static_cast<int>(lower[b[i]]);
    if (diff != 0) return diff;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

std::vector<std::u16string_view> SplitKeyPath(std::u16string_view path) {
  std::vector<std::u16string_view> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// ---------------------------------------------------------------------------------------------
// Escapes

namespace wineformat {

// Besides the backslash itself, every character listed in escapes gets a backslash; key names pass
// "[]" and value names and strings pass a quote.
std::string EscapeString(std::u16string_view text, std::string_view escapes) {
  // Control characters that have a letter escape map to it here; a '.' means there is none, and
  // the octal form is used instead.
  static constexpr char kCEscapes[33] = ".......abtnvfr.............e....";
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool hasNext = i + 1 < text.size();
    const char16_t next = hasNext ? text[i + 1] : 0;
    if (c > 127) {
      char buffer[12];
      // A non-ASCII unit becomes \x and hex digits. Four digits are forced when a hex digit
      // follows, so a reader that takes up to four digits stops in the right place: U+00E9
      // followed by 'a' gives \x00e9a.
      const bool pad = hasNext && next < 128 && IsHexDigit(static_cast<char>(next));
      std::snprintf(buffer, sizeof buffer, pad ? "\\x%04x" : "\\x%x", static_cast<unsigned>(c));
      out += buffer;
    } else if (c < 32) {
      if (c == 0 && !hasNext) continue;  // the terminating NUL is implied
      if (kCEscapes[c] != '.') {
        out += '\\';
        out += kCEscapes[c];
      } else {
        char buffer[8];
        // The same for octal: three digits are forced when a digit 0-7 follows, since the reader
        // takes up to three.
        const bool pad = hasNext && next >= '0' && next <= '7';
        std::snprintf(buffer, sizeof buffer, pad ? "\\%03o" : "\\%o", static_cast<unsigned>(c));
        out += buffer;
      }
    } else {
      const char ascii = static_cast<char>(c);
      if (ascii == '\\' || escapes.find(ascii) != std::string_view::npos) out += '\\';
      out += ascii;
    }
  }
  return out;
}

// Reads up to the unescaped end character and returns the number of bytes consumed, including that
// character; unescaped bytes are decoded as UTF-8.
std::optional<size_t> ParseString(std::string_view text, char end, std::u16string& out) {
  size_t i = 0;
  while (i < text.size() && text[i] != end) {
    if (text[i] != '\\') {
      i += DecodeUtf8Into(text.substr(i), out);
      continue;
    }
    if (++i >= text.size()) return std::nullopt;  // a backslash cannot end the line
    const char c = text[i];
    switch (c) {
      case 'a': out += u'\a'; ++i; break;
      case 'b': out += u'\b'; ++i; break;
      case 'e': out += u'\x1b'; ++i; break;
      case 'f': out += u'\f'; ++i; break;
      case 'n': out += u'\n'; ++i; break;
      case 'r': out += u'\r'; ++i; break;
      case 't': out += u'\t'; ++i; break;
      case 'v': out += u'\v'; ++i; break;
      case 'x': {
        ++i;
        unsigned value = 0;
        int digits = 0;
        // At most four hex digits: \x12345 reads 0x1234 and then '5'. \x without a digit gives a
        // plain x.
        while (digits < 4 && i < text.size() && IsHexDigit(text[i])) {
          value = value * 16 + static_cast<unsigned>(HexDigitValue(text[i++]));
          ++digits;
        }
        out += digits ? static_cast<char16_t>(value) : u'x';
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          unsigned value = 0;
          // Up to three octal digits, and the value may exceed 255: \777 gives 511.
          for (int digits = 0; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits) {
            value = value * 8 + static_cast<unsigned>(text[i++] - '0');
          }
          out += static_cast<char16_t>(value);
        } else {
          i += DecodeUtf8Into(text.substr(i), out);  // any other escaped character stands for itself
        }
        break;
    }
  }
  // No end character was found, so the caller reports the line as malformed.
  if (i >= text.size()) return std::nullopt;
  return i + 1;
}

}  // namespace wineformat

// ---------------------------------------------------------------------------------------------
// Keys

WineKey::~WineKey() {
  // Sub keys are detached before they die, so no destructor ever meets a subtree: a file may hold
  // a key nested deeper than any stack.
  std::vector<std::unique_ptr<WineKey>> dying = std::move(subkeys_);
  while (!dying.empty()) {
    std::unique_ptr<WineKey> key = std::move(dying.back());
    dying.pop_back();
    // Each popped key's children are moved out before it is destroyed, so its own destructor finds
    // an empty list.
    for (std::unique_ptr<WineKey>& sub : key->subkeys_) dying.push_back(std::move(sub));
    key->subkeys_.clear();
  }
}

size_t WineKey::SubkeyPosition(std::u16string_view name) const {
  // Files arrive sorted, so the new name usually belongs at the end.
  if (subkeys_.empty() || WineCompareNames(subkeys_.back()->name_, name) < 0) return subkeys_.size();
  // Otherwise a binary search; every insertion keeps subkeys_ in WineCompareNames order.
  const auto it = std::lower_bound(subkeys_.begin(), subkeys_.end(), name,
                                   [](const std::unique_ptr<WineKey>& key, std::u16string_view n) {
                                     return WineCompareNames(key->name_, n) < 0;
                                   });
  return static_cast<size_t>(it - subkeys_.begin());
}

// The same fast path and search for values; the empty name of the default value sorts first.
size_t WineKey::ValuePosition(std::u16string_view name) const {
  if (values_.empty() || WineCompareNames(values_.back().name, name) < 0) return values_.size();
  const auto it = std::lower_bound(values_.begin(), values_.end(), name,
                                   [](const WineValue& value, std::u16string_view n) {
                                     return WineCompareNames(value.name, n) < 0;
                                   });
  return static_cast<size_t>(it - values_.begin());
}

WineKey* WineKey::FindSubkey(std::u16string_view name) const {
  const size_t at = SubkeyPosition(name);
  // A match is the first element not below name, and only if it compares equal to it.
  if (at < subkeys_.size() && WineCompareNames(subkeys_[at]->name_, name) == 0) return subkeys_[at].get();
  return nullptr;
}

const WineValue* WineKey::FindValue(std::u16string_view name) const {
  const size_t at = ValuePosition(name);
  if (at < values_.size() && WineCompareNames(values_[at].name, name) == 0) return &values_[at];
  return nullptr;
}

// Does not check for duplicates, so callers look the name up first; the new key gets this key as
// its parent.
WineKey& WineKey::AddSubkey(std::u16string name) {
  const size_t at = SubkeyPosition(name);
  auto key = std::make_unique<WineKey>(std::move(name), this);
  WineKey& added = *key;
  subkeys_.insert(subkeys_.begin() + static_cast<std::ptrdiff_t>(at), std::move(key));
  return added;
}

// Returns the value whose name matches ignoring case, or inserts an empty one in sorted order for
// the caller to fill in. The reference holds only until the next insertion into values_.
WineValue& WineKey::PutValue(std::u16string_view name) {
  const size_t at = ValuePosition(name);
  if (at < values_.size() && WineCompareNames(values_[at].name, name) == 0) return values_[at];
  WineValue value;
  value.name = std::u16string(name);
  return *values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
}

}  // namespace tessaly::host

namespace tessaly::host {

// ---------------------------------------------------------------------------------------------
// Loading

// Reads a file line by line as Wine's load_keys does, and remembers each key block's lines.
class WineRegistryParser {
 public:
  // Keeps views of text and fileName, which must outlive the parser.
  WineRegistryParser(WineRegistryFile& file, std::string_view text, std::string_view fileName)
      : file_(file), text_(text), fileName_(fileName) {}

  void Run() {
    std::string_view line;
    // Anything other than the exact header stops the load with a single problem.
    if (!NextLine(line) || line != kHeader) {
      lineNumber_ = 1;
      Problem("Not a Wine registry file (the first line must be \"WINE REGISTRY Version 2\")");
      return;
    }
    // CRLF is decided from the header line alone; Serialize then writes every line with CRLF.
    file_.crlf_ = pos_ >= 2 && text_[pos_ - 1] == '\n' && text_[pos_ - 2] == '\r';
    while (NextLine(line)) {
      // Saved before the line is handled, because LoadHex may read continuation lines and move
      // lineStart_.
      const size_t lineStart = lineStart_;
      const std::string_view p = SkipSpace(line);
      if (p.empty()) continue;
      switch (p[0]) {
        case '[':
          EndBlock();
          StartKey(p, lineStart);
          break;
        case '@':
        case '"':
          LoadValue(p, lineStart);
          break;
        case '#':
          // Before the first key only #arch matters, and an unknown architecture stops the load.
          if (current_) {
            KeyOption(p);
          } else if (!GlobalOption(p)) {
            return;
          }
          break;
        case ';':
          break;
        default:
          // The load goes on; a line like this inside a key block stays in that block's kept text.
          Problem("Unrecognized input");
          break;
      }
      // Advanced only after nonblank lines, so blank lines at the end of a block are not kept with
      // it.
      contentEnd_ = pos_;
    }
    EndBlock();
  }

 private:
  // The next line without its "\n" and one "\r" before it.
  bool NextLine(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    lineStart_ = pos_;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    // The last line may lack a newline, in which case pos_ stops at the end of the text.
    pos_ = end < text_.size() ? end + 1 : end;
    ++lineNumber_;
    line = text_.substr(lineStart_, end - lineStart_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }

  // The raw text from `start` to the end of the last line read, ending with "\n".
  std::string RawText(size_t start, size_t end) const {
    // A last line without a newline gets one, so blocks and value texts always end in a line
    // break.
    std::string raw(text_.substr(start, end - start));
    if (raw.empty() || raw.back() != '\n') raw += '\n';
    return raw;
  }

  std::string Located(std::string_view message) const {
    return std::string(fileName_) + ":" + std::to_string(lineNumber_) + ": " + std::string(message);
  }
  void Problem(std::string_view message) { file_.problems_.push_back(Located(message)); }
  void Warning(std::string_view message) { file_.warnings_.push_back(Located(message)); }

  // Wine gives a key the first time it learns, and passes it up to parents that have none yet.
  static void UpdateKeyTime(WineKey* key, uint64_t time) {
    // A key line's time goes to its key and then to each ancestor still at 0, stopping at the
    // first ancestor that already has a time.
    for (; key && key->modified_ == 0; key = key->parent_) key->modified_ = time;
  }

  void StartKey(std::string_view line, size_t lineStart) {
    // Cleared first, so after a malformed key line the following values have no key and are
    // reported as Value without key.
    current_ = nullptr;
    std::u16string path;
    const std::optional<size_t> consumed = wineformat::ParseString(line.substr(1), ']', path);
    if (!consumed) {
      Problem("Malformed key");
      return;
    }
    std::string_view rest = SkipSpace(line.substr(1 + *consumed));
    if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
      uint64_t seconds = 0;
      for (size_t i = 0; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        // Kept to 32 bits as the digits accumulate, so a long number wraps instead of overflowing.
        // One second becomes 10000000 units past kUnixEpochFileTime.
        seconds = (seconds * 10 + static_cast<uint64_t>(rest[i] - '0')) & 0xFFFFFFFFu;
      }
      keyTime_ = seconds * 10000000 + kUnixEpochFileTime;
    } else {
      // A key line without seconds is dated now.
      keyTime_ = file_.Now();
    }
    const std::vector<std::u16string_view> names = SplitKeyPath(path);
    for (std::u16string_view name : names) {
      // Every name is checked before any key is created, so a name that is too long leaves the
      // tree unchanged.
      if (name.size() > kMaxKeyNameLength) {
        Problem("Error creating key");
        return;
      }
    }
    WineKey* key = file_.root_.get();
    for (std::u16string_view name : names) {
      WineKey* sub = key->FindSubkey(name);
      // Missing ancestors are created along the way; they get a time only through UpdateKeyTime.
      key = sub ? sub : &key->AddSubkey(std::u16string(name));
    }
    current_ = key;
    blockStart_ = lineStart;
    blockSpoiled_ = !seen_.insert(key).second;  // a key listed twice is merged, then written anew
    if (blockSpoiled_) {
      key->block_.clear();
      key->changed_ = true;
    }
  }

  void EndBlock() {
    if (!current_) return;
    UpdateKeyTime(current_, keyTime_);
    // A spoiled block keeps no text, so the key is later written anew from its parsed values.
    if (!blockSpoiled_) current_->block_ = RawText(blockStart_, contentEnd_);
    current_ = nullptr;
  }

  // #time comes before EndBlock, and UpdateKeyTime fills only keys still at 0, so #time wins over
  // the seconds on the bracket line.
  void KeyOption(std::string_view line) {
    if (line.starts_with("#time=")) {
      uint64_t time = 0;
      for (size_t i = 6; i < line.size() && IsHexDigit(line[i]); ++i) time = (time << 4) | static_cast<uint64_t>(HexDigitValue(line[i]));
      UpdateKeyTime(current_, time);
    } else if (line.starts_with("#class=\"")) {
      std::u16string className;
      // A malformed class string is ignored without a problem being reported.
      if (wineformat::ParseString(line.substr(8), '"', className)) current_->className_ = std::move(className);
    } else if (line.starts_with("#link")) {
      current_->link_ = true;
    }
  }

  // Options before the first key; only "#arch=" is understood. False ends the load.
  bool GlobalOption(std::string_view line) {
    if (!line.starts_with("#arch=")) return true;
    const std::string_view arch = line.substr(6);
    if (arch != "win32" && arch != "win64") {
      Problem("Unknown architecture \"" + std::string(arch) + "\"");
      return false;
    }
    file_.arch_ = std::string(arch);
    return true;
  }

  void LoadValue(std::string_view line, size_t lineStart) {
    if (!current_) {
      Problem("Value without key");
      return;
    }
    std::u16string name;
    std::string_view rest = line.substr(1);
    // @ names the default value, whose name stays empty.
    if (line[0] == '"') {
      const std::optional<size_t> consumed = wineformat::ParseString(rest, '"', name);
      if (!consumed) {
        Problem("Malformed value name");
        return;
      }
      rest = rest.substr(*consumed);
    }
    rest = SkipSpace(rest);
    if (rest.empty() || rest[0] != '=') {
      Problem("Malformed value name");
      return;
    }
    uint32_t type = 0;
    std::string data;
    cutShort_ = false;
    if (!LoadData(SkipSpace(rest.substr(1)), type, data)) {
      Warning("Malformed value data, read as REG_NONE without data");
      type = 0;  // Wine keeps the value as REG_NONE without data; its line is kept below
      data.clear();
    }
    // Checked before PutValue, which would otherwise find the very value it inserts.
    const bool duplicate = current_->FindValue(name) != nullptr;
    WineValue& value = current_->PutValue(name);
    value.type = type;
    value.data = std::move(data);
    // Lines that end in a continuation with nothing after it would take whatever a save writes
    // next as their continuation, so such a value is written anew, like a duplicate.
    if (duplicate || cutShort_) {
      value.text.clear();
      blockSpoiled_ = true;
      current_->block_.clear();
      current_->changed_ = true;
    } else {
      // The raw text covers every continuation line LoadHex consumed, up to pos_.
      value.text = RawText(lineStart, pos_);
    }
  }

  bool LoadData(std::string_view rest, uint32_t& type, std::string& data) {
    struct Tag {
      std::string_view text;
      uint32_t type;
    };
    // A bare quote and str:" both give type 1; the other two tags give types 2 and 7.
    static constexpr Tag kStringTags[] = {{"\"", 1}, {"str:\"", 1}, {"str(2):\"", 2}, {"str(7):\"", 7}};
    for (const Tag& tag : kStringTags) {
      if (!rest.starts_with(tag.text)) continue;
      std::u16string text;
      if (!wineformat::ParseString(rest.substr(tag.text.size()), '"', text)) return false;
      type = tag.type;
      data = Utf16LeBytes(text);
      data.append(2, '\0');  // the loader always adds the terminating NUL
      return true;
    }
    if (rest.starts_with("dword:")) {
      const std::string number(rest.substr(6));
      // strtoul reads even malformed text, which is only warned about: dword:12x4 reads 0x12, and
      // nine digits keep their low 32 bits.
      const unsigned long value = std::strtoul(number.c_str(), nullptr, 16);
      if (!IsWellFormedDword(number)) {
        char shown[16];
        std::snprintf(shown, sizeof shown, "0x%08x", static_cast<unsigned>(value & 0xFFFFFFFFu));
        Warning("Malformed REG_DWORD data \"" + number + "\", read as " + shown);
      }
      type = 4;
      data += RegDwordData(static_cast<uint32_t>(value));
      return true;
    }
    if (rest.starts_with("hex:")) {
      type = 3;
      return LoadHex(rest.substr(4), data);
    }
    if (rest.starts_with("hex(")) {
      size_t i = 4;
      uint64_t number = 0;
      for (; i < rest.size() && IsHexDigit(rest[i]); ++i) {
        // The type number saturates at 48 bits while it is read; the cast below then keeps its low
        // 32 bits.
        number = std::min<uint64_t>((number << 4) | static_cast<uint64_t>(HexDigitValue(rest[i])), 0xFFFFFFFFFFFFull);
      }
      // hex( must close with "):" right after the digits.
      if (i + 1 >= rest.size() || rest[i] != ')' || rest[i + 1] != ':') return false;
      type = static_cast<uint32_t>(number);
      return LoadHex(rest.substr(i + 2), data);
    }
    return false;
  }

  // What Wine writes: one to eight hexadecimal digits and nothing after them. Wine reads anything
  // else with strtoul, as this loader does, which gives 0 for junk and cuts longer numbers.
  static bool IsWellFormedDword(std::string_view number) {
    size_t digits = 0;
    while (digits < number.size() && IsHexDigit(number[digits])) ++digits;
    // "12" and "0000ffff " are well formed; an empty string and "123456789" are not.
    return digits >= 1 && digits <= 8 && SkipSpace(number.substr(digits)).empty();
  }

  // Bytes separated by commas and/or blanks; a trailing "\" continues on the next line.
  bool LoadHex(std::string_view segment, std::string& data) {
    for (;;) {
      size_t i = 0;
      while (i < segment.size() && IsHexDigit(segment[i])) {
        unsigned value = 0;
        for (; i < segment.size() && IsHexDigit(segment[i]); ++i) {
          // A byte's digits are read in full and capped at 0x100, so "1ff" is refused as larger
          // than a byte instead of overflowing.
          value = std::min(value * 16 + static_cast<unsigned>(HexDigitValue(segment[i])), 0x100u);
        }
        if (value > 0xFF) return false;
        data += static_cast<char>(value);
        while (i < segment.size() && IsSpace(segment[i])) ++i;
        // The comma is optional, so "01 02" and "01,02" give the same bytes.
        if (i < segment.size() && segment[i] == ',') ++i;
        while (i < segment.size() && IsSpace(segment[i])) ++i;
      }
      while (i < segment.size() && IsSpace(segment[i])) ++i;
      // Reaching the end of the line without a backslash ends the data.
      if (i == segment.size()) return true;
      // Any other character makes the data malformed.
      if (segment[i] != '\\') return false;
      std::string_view next;
      // A backslash continues the data on the next line; if the file ends there, the value is
      // marked as cut short.
      if (!NextLine(next)) {
        cutShort_ = true;
        return false;
      }
      // The continuation line's leading blanks are skipped.
      segment = SkipSpace(next);
    }
  }

  WineRegistryFile& file_;
  std::string_view text_;
  std::string_view fileName_;
  size_t pos_ = 0;
  size_t lineStart_ = 0;
  size_t lineNumber_ = 0;
  // The key whose block is being read; null before the first key and after a malformed key line.
  WineKey* current_ = nullptr;
  uint64_t keyTime_ = 0;
  // The block's raw text runs from blockStart_ to contentEnd_.
  size_t blockStart_ = 0;
  size_t contentEnd_ = 0;
  // Set when the key was seen before or when one of its values was a duplicate or cut short; the
  // key's kept text is then dropped.
  bool blockSpoiled_ = false;
  bool cutShort_ = false;  // the value being read continued past the end of the file
  // Keys that already had a block in this file, used to detect a key listed twice.
  std::unordered_set<const WineKey*> seen_;
};

// ---------------------------------------------------------------------------------------------
// The file

WineRegistryFile::WineRegistryFile(std::u16string rootPath)
    : rootPath_(std::move(rootPath)), root_(std::make_unique<WineKey>(std::u16string(), nullptr)) {}

// Problems and warnings end up in the returned file; a load that stops early still returns
// everything read up to that point.
WineRegistryFile WineRegistryFile::Parse(std::string_view text, std::string_view fileName, std::u16string rootPath,
                                         Clock clock) {
  WineRegistryFile file(std::move(rootPath));
  // Set before parsing, because key lines without seconds take their time from Now().
  file.clock_ = clock;
  WineRegistryParser(file, text, fileName).Run();
  return file;
}

// A supplied clock takes precedence over the system clock.
uint64_t WineRegistryFile::Now() const { return clock_ ? clock_() : SystemFileTime(); }

// Setting the architecture the file already has leaves it unchanged.
void WineRegistryFile::SetArch(std::string arch) {
  if (arch == arch_) return;
  arch_ = std::move(arch);
  changed_ = true;
}

namespace {

// Every line end as CRLF: the kept lines of a CRLF file have them already, the written ones not.
std::string WithCrlfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a bare \n gets a \r, so kept lines that already end in CRLF are not doubled.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

// fallbackArch is written only when the file has no #arch of its own.
std::string WineRegistryFile::Serialize(std::string_view fallbackArch) const {
  std::string out;
  out.reserve(1 << 16);
  out += kHeader;
  // The root path's names are escaped and joined by doubled backslashes, like key paths.
  out += "\n;; All keys relative to ";
  bool first = true;
  for (std::u16string_view name : SplitKeyPath(rootPath_)) {
    if (!first) out += "\\\\";
    out += wineformat::EscapeString(name, "[]");
    first = false;
  }
  out += '\n';
  const std::string_view arch = arch_.empty() ? fallbackArch : std::string_view(arch_);
  if (!arch.empty()) {
    out += "\n#arch=";
    out += arch;
    out += '\n';
  }
  // Depth first, parent before children; an explicit stack keeps deep trees off the call stack.
  std::vector<const WineKey*> pending{root_.get()};
  while (!pending.empty()) {
    const WineKey& key = *pending.back();
    pending.pop_back();
    // An unchanged key writes its kept text verbatim; a key implied by its sub keys has none and
    // writes nothing.
    if (!key.changed_) {
      if (!key.block_.empty()) {
        out += '\n';
        out += key.block_;
      }
    } else if (!key.values_.empty() || key.subkeys_.empty() || key.className_ || key.link_) {
      // Wine leaves value-less keys with sub keys implicit: loading the sub keys recreates them.
      AppendKeyHeader(out, key);
      for (const WineValue& value : key.values_) {
        // Values parsed from the file keep their raw text even inside a changed key; values edited
        // since have none and are rendered.
        if (!value.text.empty()) {
          out += value.text;
        } else {
          AppendCanonicalValue(out, value);
        }
      }
    }
    // Children are pushed in reverse, so the first in sorted order pops first and the output
    // follows name order.
    for (auto it = key.subkeys_.rbegin(); it != key.subkeys_.rend(); ++it) pending.push_back(it->get());
  }
  return crlf_ ? WithCrlfLineEnds(out) : out;
}

// Drops all kept text, so the next Serialize writes every key and value in canonical form.
void WineRegistryFile::ForgetOriginalText() {
  std::vector<WineKey*> pending{root_.get()};
  while (!pending.empty()) {
    WineKey& key = *pending.back();
    pending.pop_back();
    // A key with a block was written by the file; one without was implied by its sub keys.
    if (!key.block_.empty()) key.changed_ = true;
    key.block_.clear();
    for (WineValue& value : key.values_) value.text.clear();
    for (auto& sub : key.subkeys_) pending.push_back(sub.get());
  }
}

// The empty path gives the root; each name is matched ignoring case through FindSubkey.
WineKey* WineRegistryFile::FindKey(std::u16string_view path) const {
  WineKey* key = root_.get();
  for (std::u16string_view name : SplitKeyPath(path)) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

// Also dates the key now and marks the whole file changed; shrink_to_fit releases the memory of
// the kept text.
void WineRegistryFile::Touch(WineKey& key) {
  key.modified_ = Now();
  key.changed_ = true;
  key.block_.clear();
  key.block_.shrink_to_fit();
  changed_ = true;
}

namespace {

// The key's path below the root, built from the key upwards without recursion.
std::u16string KeyPathOf(const WineKey& key) {
  // Joined with single backslashes, unlike AppendKeyPath, so SplitKeyPath can split the path
  // again.
  std::vector<const WineKey*> chain;
  for (const WineKey* at = &key; at->parent(); at = at->parent()) chain.push_back(at);
  std::u16string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += u'\\';
    path += (*it)->name();
  }
  return path;
}

}  // namespace

void WineRegistryFile::Record(WineChange::Kind kind, const WineKey& key, std::u16string_view name, uint32_t type,
                              std::string_view data) {
  // Paths are stored rather than pointers, so the changes can be replayed on another file's tree.
  if (!recording_) return;
  changes_.push_back(WineChange{kind, KeyPathOf(key), std::u16string(name), type, std::string(data)});
}

// Counts the changes that could not be applied: a key that is missing, or an operation that
// refuses, such as DeleteKey on a key that has gained sub keys.
size_t WineRegistryFile::Replay(const std::vector<WineChange>& changes) {
  size_t dropped = 0;
  for (const WineChange& change : changes) {
    bool made = false;
    if (change.kind == WineChange::Kind::kCreateKey) {
      made = CreateKey(change.keyPath) != nullptr;
    } else if (WineKey* key = FindKey(change.keyPath)) {
      switch (change.kind) {
        case WineChange::Kind::kDeleteKey: made = DeleteKey(*key); break;
        case WineChange::Kind::kDeleteTree: made = DeleteTree(*key); break;
        case WineChange::Kind::kSetValue: made = SetValue(*key, change.name, change.type, change.data); break;
        case WineChange::Kind::kDeleteValue: made = DeleteValue(*key, change.name); break;
        case WineChange::Kind::kCreateKey: break;
      }
    }
    if (!made) ++dropped;
  }
  return dropped;
}

WineKey* WineRegistryFile::CreateKey(std::u16string_view path) {
  if (!writable()) return nullptr;
  const std::vector<std::u16string_view> names = SplitKeyPath(path);
  for (std::u16string_view name : names) {
    // All names are checked before any key is added, so a name that is too long creates nothing.
    if (name.size() > kMaxKeyNameLength) return nullptr;
  }
  WineKey* key = root_.get();
  bool created = false;
  for (std::u16string_view name : names) {
    if (WineKey* sub = key->FindSubkey(name)) {
      key = sub;
      continue;
    }
    WineKey& added = key->AddSubkey(std::u16string(name));
    // Both the parent that gains a sub key and the new key are touched, so both are rewritten and
    // dated.
    Touch(*key);
    Touch(added);
    key = &added;
    created = true;
  }
  // Only a path that created something is recorded; for an existing key nothing is recorded.
  if (created) Record(WineChange::Kind::kCreateKey, *key);
  return key;
}

bool WineRegistryFile::DeleteKey(WineKey& key) {
  // The root and keys with sub keys cannot be deleted.
  if (!writable() || !key.parent_ || !key.subkeys_.empty()) return false;
  WineKey& parent = *key.parent_;
  const size_t at = parent.SubkeyPosition(key.name_);
  // Confirms by address that the key really is a child of its parent.
  if (at >= parent.subkeys_.size() || parent.subkeys_[at].get() != &key) return false;
  // Recorded before erasing, while the key and its path still exist.
  Record(WineChange::Kind::kDeleteKey, key);
  // Erasing destroys the key, so the caller must not use its reference afterwards.
  parent.subkeys_.erase(parent.subkeys_.begin() + static_cast<std::ptrdiff_t>(at));
  Touch(parent);
  return true;
}

bool WineRegistryFile::DeleteTree(WineKey& top) {
  if (!writable() || !top.parent_) return false;
  // One record covers the whole tree; recording is turned off so the inner DeleteKey calls add
  // none.
  Record(WineChange::Kind::kDeleteTree, top);
  recording_ = false;
  WineKey* key = &top;
  bool deleted = true;
  // Walks down through the last child to a leaf, deletes it, steps back to its parent, and stops
  // at the first failure.
  while (deleted && (key != &top || !top.subkeys_.empty())) {
    if (!key->subkeys_.empty()) {
      key = key->subkeys_.back().get();
      continue;
    }
    WineKey* parent = key->parent_;
    deleted = DeleteKey(*key);
    key = parent;
  }
  // top goes last, once it has no sub keys left.
  deleted = deleted && DeleteKey(top);
  // Recording is turned back on whether or not a deletion failed.
  recording_ = true;
  return deleted;
}

bool WineRegistryFile::SetValue(WineKey& key, std::u16string_view name, uint32_t type, std::string_view data) {
  if (!writable()) return false;
  if (const WineValue* existing = key.FindValue(name); existing && existing->type == type && existing->data == data) {
    return true;  // Wine does not touch a key for a value set to what it already holds
  }
  WineValue& value = key.PutValue(name);
  value.type = type;
  value.data = std::string(data);
  // Clearing the text makes Serialize render the value from its new type and data.
  value.text.clear();
  Touch(key);
  Record(WineChange::Kind::kSetValue, key, name, type, data);
  return true;
}

bool WineRegistryFile::DeleteValue(WineKey& key, std::u16string_view name) {
  if (!writable()) return false;
  const size_t at = key.ValuePosition(name);
  // A value that is not there answers false and changes nothing.
  if (at >= key.values_.size() || WineCompareNames(key.values_[at].name, name) != 0) return false;
  key.values_.erase(key.values_.begin() + static_cast<std::ptrdiff_t>(at));
  Touch(key);
  Record(WineChange::Kind::kDeleteValue, key, name);
  return true;
}

}  // namespace tessaly::host
