#include "support/PEVersion.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "support/ByteOrder.h"

namespace tessaly {

namespace {

constexpr uint64_t kHeaderOffsetField = 60;  // e_lfanew
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;  // IMAGE_DIRECTORY_ENTRY_RESOURCE
constexpr uint32_t kVersionResourceType = 16;    // RT_VERSION
constexpr uint32_t kVersionInfoId = 1;           // VS_VERSION_INFO
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kFixedInfoSize = 52;  // VS_FIXEDFILEINFO
// Resource directories hold at most a few hundred entries in practice; a larger count is a damaged
// or hostile file and is not walked.
constexpr uint32_t kMaxDirectoryEntries = 4096;

std::optional<uint16_t> Read16(ByteSource& source, uint64_t offset) {
  unsigned char bytes[2];
  if (!source.ReadAt(offset, bytes, sizeof bytes)) return std::nullopt;
  return LoadLe16(bytes);
}

std::optional<uint32_t> Read32(ByteSource& source, uint64_t offset) {
  unsigned char bytes[4];
  if (!source.ReadAt(offset, bytes, sizeof bytes)) return std::nullopt;
  return LoadLe32(bytes);
}

// The offset of the PE signature, when the probe of IsWin32Module passes.
std::optional<uint64_t> PeHeaderOffset(ByteSource& source) {
  unsigned char dos[64];
  if (!source.ReadAt(0, dos, sizeof dos)) return std::nullopt;
  if (dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const uint32_t offset = LoadLe32(dos + kHeaderOffsetField);
  if (offset == 0 || offset >= source.Size()) return std::nullopt;
  unsigned char signature[4];
  if (!source.ReadAt(offset, signature, sizeof signature)) return std::nullopt;
  if (std::memcmp(signature, "PE\0\0", 4) != 0) return std::nullopt;
  return offset;
}

struct Section {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawSize;
  uint32_t rawOffset;
};

// The mapping of relative virtual addresses to file offsets, from the section table.
class Image {
 public:
  Image(ByteSource& source, uint64_t sectionTable, uint16_t sectionCount)
      : source_(source), sectionTable_(sectionTable), sectionCount_(sectionCount) {}

  // The file offset of `size` bytes at `rva`, when they lie in one section's raw data.
  std::optional<uint64_t> FileOffset(uint32_t rva, uint32_t size) {
    for (uint16_t i = 0; i < sectionCount_; ++i) {
      std::array<unsigned char, kSectionHeaderSize> header;
      if (!source_.ReadAt(sectionTable_ + uint64_t{i} * kSectionHeaderSize, header.data(),
                          header.size())) {
        return std::nullopt;
      }
      const Section section{LoadLe32(&header[12]), LoadLe32(&header[8]), LoadLe32(&header[16]),
                            LoadLe32(&header[20])};
      if (rva < section.virtualAddress) continue;
      const uint64_t delta = rva - section.virtualAddress;
      if (delta + size > section.rawSize) continue;
      return uint64_t{section.rawOffset} + delta;
    }
    return std::nullopt;
  }

 private:
  ByteSource& source_;
  uint64_t sectionTable_;
  uint16_t sectionCount_;
};

// The resource directory's location in the file: its RVA (offsets inside it are relative to it)
// and the file offset of that RVA.
struct ResourceRoot {
  uint32_t rva;
  uint32_t size;
  uint64_t fileOffset;
};

std::optional<ResourceRoot> FindResourceRoot(ByteSource& source, uint64_t peOffset,
                                             std::optional<Image>& image) {
  const uint64_t coff = peOffset + 4;
  const auto sectionCount = Read16(source, coff + 2);
  const auto optionalSize = Read16(source, coff + 16);
  if (!sectionCount || !optionalSize) return std::nullopt;
  const uint64_t optionalHeader = coff + 20;
  const auto magic = Read16(source, optionalHeader);
  if (!magic) return std::nullopt;
  uint64_t countField;
  if (*magic == kPe32Magic) {
    countField = 92;
  } else if (*magic == kPe32PlusMagic) {
    countField = 108;
  } else {
    return std::nullopt;
  }
  const uint64_t directories = countField + 4;
  const uint64_t entry = directories + uint64_t{kResourceDirectoryIndex} * 8;
  const auto count = Read32(source, optionalHeader + countField);
  if (!count || *count <= kResourceDirectoryIndex || entry + 8 > *optionalSize) return std::nullopt;
  const auto rva = Read32(source, optionalHeader + entry);
  const auto size = Read32(source, optionalHeader + entry + 4);
  if (!rva || !size || *rva == 0 || *size == 0) return std::nullopt;
  image.emplace(source, optionalHeader + *optionalSize, *sectionCount);
  const auto fileOffset = image->FileOffset(*rva, 16);
  if (!fileOffset) return std::nullopt;
  return ResourceRoot{*rva, *size, *fileOffset};
}

struct DirectoryEntry {
  uint32_t target;  // offset from the resource root; the high bit marks a subdirectory
};

// The entry of a resource directory (at `offset` from the root) with the numeric `id`, or the first
// entry when `id` is empty; `fallbackToFirst` takes the first entry when the id is missing.
std::optional<DirectoryEntry> FindEntry(ByteSource& source, const ResourceRoot& root,
                                        uint32_t offset, std::optional<uint32_t> id,
                                        bool fallbackToFirst) {
  if (uint64_t{offset} + 16 > root.size) return std::nullopt;
  const uint64_t directory = root.fileOffset + offset;
  const auto named = Read16(source, directory + 12);
  const auto numbered = Read16(source, directory + 14);
  if (!named || !numbered) return std::nullopt;
  const uint32_t total = uint32_t{*named} + *numbered;
  if (total == 0 || total > kMaxDirectoryEntries) return std::nullopt;
  if (uint64_t{offset} + 16 + uint64_t{total} * 8 > root.size) return std::nullopt;
  std::optional<DirectoryEntry> first;
  for (uint32_t i = 0; i < total; ++i) {
    unsigned char bytes[8];
    if (!source.ReadAt(directory + 16 + uint64_t{i} * 8, bytes, sizeof bytes)) return std::nullopt;
    const uint32_t name = LoadLe32(bytes);
    const DirectoryEntry entry{LoadLe32(bytes + 4)};
    if (!first) first = entry;
    if (!id) return entry;
    const bool isNumber = (name & 0x80000000u) == 0;
    if (isNumber && name == *id) return entry;
  }
  return fallbackToFirst ? first : std::nullopt;
}

bool IsSubdirectory(DirectoryEntry entry) { return (entry.target & 0x80000000u) != 0; }
uint32_t EntryOffset(DirectoryEntry entry) { return entry.target & 0x7FFFFFFFu; }

// The version resource's data (RVA and size): type RT_VERSION, name VS_VERSION_INFO (else the first
// name, as files with another name still carry their version there), then the first language.
std::optional<std::pair<uint32_t, uint32_t>> FindVersionData(ByteSource& source,
                                                             const ResourceRoot& root) {
  const auto type = FindEntry(source, root, 0, kVersionResourceType, false);
  if (!type || !IsSubdirectory(*type)) return std::nullopt;
  const auto name = FindEntry(source, root, EntryOffset(*type), kVersionInfoId, true);
  if (!name || !IsSubdirectory(*name)) return std::nullopt;
  const auto language = FindEntry(source, root, EntryOffset(*name), std::nullopt, false);
  if (!language || IsSubdirectory(*language)) return std::nullopt;
  const uint32_t dataEntry = EntryOffset(*language);
  if (uint64_t{dataEntry} + 16 > root.size) return std::nullopt;
  const auto rva = Read32(source, root.fileOffset + dataEntry);
  const auto size = Read32(source, root.fileOffset + dataEntry + 4);
  if (!rva || !size) return std::nullopt;
  return std::make_pair(*rva, *size);
}

// VS_VERSIONINFO: wLength, wValueLength, wType, the key "VS_VERSION_INFO" in UTF-16 with its zero,
// padding to 32 bits, then the VS_FIXEDFILEINFO value.
std::optional<FixedFileVersion> ParseVersionInfo(ByteSource& source, uint64_t offset,
                                                 uint32_t size) {
  static constexpr std::string_view kKey = "VS_VERSION_INFO";
  constexpr uint32_t kValueOffset = 40;  // 6 + 32 bytes of key, rounded up to 4
  if (size < kValueOffset + kFixedInfoSize) return std::nullopt;
  unsigned char block[kValueOffset + kFixedInfoSize];
  if (!source.ReadAt(offset, block, sizeof block)) return std::nullopt;
  const uint16_t length = LoadLe16(block);
  const uint16_t valueLength = LoadLe16(block + 2);
  if (length < sizeof block || length > size || valueLength < kFixedInfoSize) return std::nullopt;
  for (size_t i = 0; i <= kKey.size(); ++i) {
    const uint16_t expected = i < kKey.size() ? static_cast<uint16_t>(kKey[i]) : 0;
    if (LoadLe16(block + 6 + 2 * i) != expected) return std::nullopt;
  }
  const unsigned char* fixed = block + kValueOffset;
  if (LoadLe32(fixed) != kFixedInfoSignature) return std::nullopt;
  return FixedFileVersion{LoadLe32(fixed + 8), LoadLe32(fixed + 12)};
}

}  // namespace

bool MemoryByteSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
  if (size > 0) std::memcpy(buffer, bytes_.data() + offset, size);
  return true;
}

std::string FixedFileVersion::Text() const {
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", mostSignificant >> 16, mostSignificant & 0xFFFF,
                leastSignificant >> 16, leastSignificant & 0xFFFF);
  return text;
}

bool IsWin32Module(ByteSource& source) { return PeHeaderOffset(source).has_value(); }

std::optional<FixedFileVersion> ReadFixedFileVersion(ByteSource& source) {
  const auto peOffset = PeHeaderOffset(source);
  if (!peOffset) return std::nullopt;
  std::optional<Image> image;
  const auto root = FindResourceRoot(source, *peOffset, image);
  if (!root) return std::nullopt;
  const auto data = FindVersionData(source, *root);
  if (!data) return std::nullopt;
  const auto offset = image->FileOffset(data->first, data->second);
  if (!offset) return std::nullopt;
  return ParseVersionInfo(source, *offset, data->second);
}

}  // namespace tessaly
