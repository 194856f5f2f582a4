/*
 * Reads a font's full name from its 'name' table through a ByteSource, checking each offset and
 * length against the data before it is used. ReadFontFullName accepts only the three outline tags
 * that ReadOutlineTag knows. FindNameTable then finds the table in the directory, the whole table
 * is read into memory, and its records are parsed. For the full name and then the family name,
 * Rank picks the best usable record inside the table, and DecodeName turns it into ANSI text. The
 * first non-empty text is the answer.
 */
#include "authoring/FontName.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Codepage.h"

namespace tessaly::builder {

namespace {

constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kAppleTrueTypeTag = 0x74727565;  // "true"
constexpr uint32_t kOpenTypeCffTag = 0x4F54544F;    // "OTTO"
constexpr uint32_t kNameTableTag = 0x6E616D65;      // "name"
// Caps the directory read below at 1024 entries of 16 bytes, which is 16 KiB, whatever count the
// header claims.
constexpr uint16_t kMaxTables = 1024;
constexpr uint16_t kFullNameId = 4;
constexpr uint16_t kFamilyNameId = 1;
constexpr uint16_t kPlatformMacintosh = 1;
constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kWindowsSymbolEncoding = 0;
constexpr uint16_t kWindowsUnicodeEncoding = 1;
constexpr uint16_t kLanguageUsEnglish = 0x0409;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

struct NameRecord {
  uint16_t platform, encoding, language, nameId, length, offset;
};

// Lower is better; -1 for a record that cannot be used.
int Rank(const NameRecord& record, uint16_t nameId) {
  if (record.nameId != nameId || record.length == 0) return -1;
  if (record.platform == kPlatformWindows &&
      (record.encoding == kWindowsUnicodeEncoding || record.encoding == kWindowsSymbolEncoding)) {
    // Windows Unicode or symbol records rank 0 in US English and 1 in any other language, so a
    // Windows name in another language still beats a Mac Roman record at rank 2.
    return record.language == kLanguageUsEnglish ? 0 : 1;
  }
  if (record.platform == kPlatformMacintosh && record.encoding == 0) return 2;
  return -1;
}

std::optional<std::string> DecodeName(const NameRecord& record, const std::vector<uint8_t>& bytes) {
  if (record.platform == kPlatformWindows) {
    std::u16string text;
    // Windows names are big-endian UTF-16 pairs. An odd trailing byte is dropped, and trailing NUL
    // units are stripped before the emptiness check.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(Be16(&bytes[i])));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    if (text.empty()) return std::nullopt;
    return host::Utf16ToAnsi(text, host::kDefaultCodePage);
  }
  // Mac Roman agrees with code page 1252 on ASCII only.
  std::string text;
  for (const uint8_t byte : bytes) text.push_back(byte < 0x80 ? static_cast<char>(byte) : '?');
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<uint32_t> ReadOutlineTag(ByteSource& source) {
  std::array<uint8_t, 4> tag{};
  if (!source.ReadAt(0, tag.data(), tag.size())) return std::nullopt;
  const uint32_t value = Be32(tag.data());
  // Anything other than these three values at offset 0 is taken as no font.
  if (value != kTrueTypeVersion && value != kAppleTrueTypeTag && value != kOpenTypeCffTag) {
    return std::nullopt;
  }
  return value;
}

// The offset and length of the 'name' table.
std::optional<std::pair<uint64_t, uint32_t>> FindNameTable(ByteSource& source) {
  std::array<uint8_t, 12> header{};
  if (!source.ReadAt(0, header.data(), header.size())) return std::nullopt;
  const uint16_t tables = Be16(&header[4]);
  if (tables > kMaxTables) return std::nullopt;
  std::vector<uint8_t> directory(size_t{tables} * 16);
  if (!source.ReadAt(12, directory.data(), directory.size())) return std::nullopt;
  for (size_t i = 0; i < tables; ++i) {
    const uint8_t* entry = &directory[i * 16];
    if (Be32(entry) != kNameTableTag) continue;
    // Each entry holds a tag, a checksum, an offset and a length. Widening the offset to 64 bits
    // keeps the sum with the length from wrapping before it is compared with the source size.
    const uint64_t offset = Be32(entry + 8);
    const uint32_t length = Be32(entry + 12);
    if (offset + length > source.Size()) return std::nullopt;
    return std::make_pair(offset, length);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadFontFullName(ByteSource& source) {
  if (!ReadOutlineTag(source)) return std::nullopt;
  const auto table = FindNameTable(source);
  // Fewer than 6 bytes cannot hold the count and storage fields read next.
  if (!table || table->second < 6) return std::nullopt;
  std::vector<uint8_t> bytes(table->second);
  if (!source.ReadAt(table->first, bytes.data(), bytes.size())) return std::nullopt;

  const uint16_t count = Be16(&bytes[2]);
  const uint16_t storage = Be16(&bytes[4]);
  std::vector<NameRecord> records;
  // Records are 12 bytes each, starting at offset 6. Parsing stops at the declared count or at the
  // table's end, so a 30-byte table yields at most two records whatever count says.
  for (size_t i = 0; i < count && 6 + (i + 1) * 12 <= bytes.size(); ++i) {
    const uint8_t* p = &bytes[6 + i * 12];
    records.push_back({Be16(p), Be16(p + 2), Be16(p + 4), Be16(p + 6), Be16(p + 8), Be16(p + 10)});
  }
  for (const uint16_t nameId : {kFullNameId, kFamilyNameId}) {
    const NameRecord* best = nullptr;
    int bestRank = -1;
    for (const NameRecord& record : records) {
      const int rank = Rank(record, nameId);
      const size_t start = size_t{storage} + record.offset;
      // Records whose text would end past the table are skipped. Only a strictly lower rank
      // replaces the best, so ties keep the earliest record.
      if (rank < 0 || start + record.length > bytes.size()) continue;
      if (!best || rank < bestRank) {
        best = &record;
        bestRank = rank;
      }
    }
    if (!best) continue;
    const size_t start = size_t{storage} + best->offset;
    const std::vector<uint8_t> text(
        bytes.begin() + static_cast<std::ptrdiff_t>(start),
        bytes.begin() + static_cast<std::ptrdiff_t>(start + best->length));
    // When the chosen full-name record decodes to nothing, the loop moves on to the family name
    // rather than trying other full-name records.
    if (auto name = DecodeName(*best, text)) return name;
  }
  return std::nullopt;
}

}  // namespace tessaly::builder
