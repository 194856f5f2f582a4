#include "support/ShellLink.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "support/ByteOrder.h"

namespace tessaly {

namespace {

// The shell link class {00021401-0000-0000-C000-000000000046} and My Computer
// {20D04FE0-3AEA-1069-A2D8-08002B30309D}, in their stored byte order.
constexpr std::array<uint8_t, 16> kShellLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::array<uint8_t, 16> kMyComputerClsid = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                                      0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

constexpr uint32_t kHeaderSize = 0x4C;

// Link flags.
constexpr uint32_t kHasTargetIdList = 0x01;
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;

// Show commands as the header stores them.
constexpr uint32_t kSwShowNormal = 1;
constexpr uint32_t kSwShowMaximized = 3;
constexpr uint32_t kSwShowMinNoActive = 7;

// Item types of the ID list.
constexpr uint8_t kRootFolderItem = 0x1F;
constexpr uint8_t kMyComputerSortIndex = 0x50;
constexpr uint8_t kDriveItem = 0x2F;
constexpr uint8_t kFolderItem = 0x31;
constexpr uint8_t kFileItem = 0x32;
constexpr size_t kDriveNameField = 22;  // the drive's name, zero-filled, and a reserved word

// The file entry extension (signature 0xBEEF0004, version 3, as Windows XP writes it) carrying the
// item's long name in Unicode.
constexpr uint16_t kFileExtensionVersion = 3;
constexpr uint32_t kFileExtensionSignature = 0xBEEF0004;
constexpr uint16_t kFileExtensionXpMarker = 0x14;

// Link info: a volume and a local base path, with the Unicode forms of the paths.
constexpr uint32_t kLinkInfoHeaderSize = 0x24;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kVolumeIdHeaderSize = 0x10;

constexpr size_t kMaxCounted = std::numeric_limits<uint16_t>::max();

class ByteWriter {
 public:
  void U8(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void U16(uint32_t value) { AppendLe16(bytes_, static_cast<uint16_t>(value)); }
  void U32(uint32_t value) { AppendLe32(bytes_, value); }
  void U64(uint64_t value) {
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
  }
  void Bytes(std::string_view data) { bytes_.append(data); }
  template <size_t N>
  void Bytes(const std::array<uint8_t, N>& data) {
    for (uint8_t byte : data) U8(byte);
  }
  // Text and its terminating zero.
  void AnsiZ(std::string_view text) {
    Bytes(text);
    U8(0);
  }
  void Utf16(std::u16string_view text) {
    for (char16_t unit : text) U16(unit);
  }
  void Utf16Z(std::u16string_view text) {
    Utf16(text);
    U16(0);
  }
  size_t size() const { return bytes_.size(); }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

struct TargetFacts {
  uint32_t attributes = 0;
  uint64_t size = 0;
  host::FileTime written = 0;
  bool exists = false;
};

TargetFacts FactsOf(std::string_view path) {
  TargetFacts facts;
  const std::optional<uint32_t> attributes = host::FileAttributes(path);
  if (!attributes) return facts;
  facts.exists = true;
  facts.attributes = *attributes;
  facts.size = host::FileSize(path).value_or(0);
  facts.written = host::LastWriteTime(path).value_or(0);
  return facts;
}

bool IsDrivePath(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::vector<std::string_view> PathComponents(std::string_view path) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

void DosDateTime(ByteWriter& out, host::FileTime time) {
  const uint32_t packed = time == 0 ? 0 : host::FileTimeToLocalDosDateTime(time);
  out.U16(packed >> 16);
  out.U16(packed & 0xFFFF);
}

// One file-system item: its short record with the ANSI name, then the extension with the long name
// in Unicode. The last word of the extension is the extension's offset within the item.
std::optional<std::string> FileSystemItem(std::string_view name, const TargetFacts& facts,
                                          bool folder) {
  ByteWriter item;
  item.U16(0);  // the item's size, filled in below
  item.U8(folder ? kFolderItem : kFileItem);
  item.U8(0);
  item.U32(folder ? 0 : static_cast<uint32_t>(std::min<uint64_t>(facts.size, UINT32_MAX)));
  DosDateTime(item, facts.written);
  item.U16(static_cast<uint16_t>(folder ? (facts.attributes | host::FileAttribute::kDirectory)
                                        : facts.attributes));
  item.AnsiZ(name);
  if (item.size() % 2 != 0) item.U8(0);

  const size_t extensionOffset = item.size();
  const std::u16string longName = host::AnsiToUtf16(name);
  const size_t extensionSize = 20 + 2 * (longName.size() + 1) + 2;
  item.U16(static_cast<uint32_t>(extensionSize));
  item.U16(kFileExtensionVersion);
  item.U32(kFileExtensionSignature);
  DosDateTime(item, facts.written);  // created
  DosDateTime(item, facts.written);  // last accessed
  item.U16(kFileExtensionXpMarker);
  item.U16(0);  // no localised name follows
  item.Utf16Z(longName);
  item.U16(static_cast<uint32_t>(extensionOffset));

  if (item.size() > kMaxCounted) return std::nullopt;
  std::string& bytes = item.bytes();
  StoreLe16(bytes, 0, static_cast<uint16_t>(item.size()));
  return std::move(bytes);
}

// My Computer, the drive, and each component of the path; intermediate components are folders, the
// last one is a folder only when the target is one.
std::optional<std::string> TargetIdList(std::string_view target, const TargetFacts& targetFacts) {
  ByteWriter items;
  items.U16(2 + 2 + kMyComputerClsid.size());
  items.U8(kRootFolderItem);
  items.U8(kMyComputerSortIndex);
  items.Bytes(kMyComputerClsid);

  std::string drive(target.substr(0, 3));
  drive[0] = host::AnsiUpper(drive[0]);
  items.U16(2 + 1 + kDriveNameField);
  items.U8(kDriveItem);
  items.Bytes(drive);
  items.Bytes(std::string(kDriveNameField - drive.size(), '\0'));

  const std::vector<std::string_view> names = PathComponents(target.substr(3));
  std::string path(target.substr(0, 3));
  for (size_t i = 0; i < names.size(); ++i) {
    path.append(names[i]);
    const bool last = i + 1 == names.size();
    const TargetFacts facts = last ? targetFacts : FactsOf(path);
    const bool folder = !last || (facts.attributes & host::FileAttribute::kDirectory) != 0;
    const std::optional<std::string> item = FileSystemItem(names[i], facts, folder);
    if (!item) return std::nullopt;
    items.Bytes(*item);
    path.push_back('\\');
  }
  items.U16(0);  // the terminal item
  if (items.size() > kMaxCounted) return std::nullopt;

  ByteWriter list;
  list.U16(static_cast<uint32_t>(items.size()));
  list.Bytes(items.bytes());
  return std::move(list.bytes());
}

std::string LinkInfo(std::string_view target) {
  ByteWriter volume;
  volume.U32(kVolumeIdHeaderSize + 1);
  volume.U32(kDriveFixed);
  volume.U32(0);  // serial number
  volume.U32(kVolumeIdHeaderSize);
  volume.U8(0);  // no label

  const std::u16string unicodeTarget = host::AnsiToUtf16(target);
  const uint32_t volumeOffset = kLinkInfoHeaderSize;
  const uint32_t basePathOffset = volumeOffset + static_cast<uint32_t>(volume.size());
  const uint32_t suffixOffset = basePathOffset + static_cast<uint32_t>(target.size()) + 1;
  const uint32_t unicodeBasePathOffset = suffixOffset + 1;
  const uint32_t unicodeSuffixOffset =
      unicodeBasePathOffset + 2 * static_cast<uint32_t>(unicodeTarget.size() + 1);
  const uint32_t totalSize = unicodeSuffixOffset + 2;

  ByteWriter info;
  info.U32(totalSize);
  info.U32(kLinkInfoHeaderSize);
  info.U32(kVolumeIdAndLocalBasePath);
  info.U32(volumeOffset);
  info.U32(basePathOffset);
  info.U32(0);  // no network location
  info.U32(suffixOffset);
  info.U32(unicodeBasePathOffset);
  info.U32(unicodeSuffixOffset);
  info.Bytes(volume.bytes());
  info.AnsiZ(target);
  info.AnsiZ("");
  info.Utf16Z(unicodeTarget);
  info.Utf16Z(u"");
  return std::move(info.bytes());
}

uint32_t HeaderShowCommand(uint8_t showCmd) {
  switch (showCmd) {
    case 1: return kSwShowMinNoActive;
    case 2: return kSwShowMaximized;
    default: return kSwShowNormal;
  }
}

struct StringField {
  uint32_t flag;
  const std::string* text;
};

std::string WithoutQuotes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != '"') result.push_back(c);
  }
  return result;
}

}  // namespace

std::optional<std::string> ShellLinkBytes(const TrkShellLink& link) {
  if (!IsDrivePath(link.Target)) return std::nullopt;
  const TargetFacts facts = FactsOf(link.Target);
  const std::optional<std::string> idList = TargetIdList(link.Target, facts);
  if (!idList) return std::nullopt;

  // In the order the format stores them.
  const StringField strings[] = {{kHasName, &link.Description},
                                 {kHasWorkingDir, &link.WorkingDirectory},
                                 {kHasArguments, &link.Arguments},
                                 {kHasIconLocation, &link.IconLocation}};
  uint32_t flags = kHasTargetIdList | kHasLinkInfo | kIsUnicode;
  ByteWriter stringData;
  for (const StringField& field : strings) {
    if (field.text->empty()) continue;
    const std::u16string text = host::AnsiToUtf16(*field.text);
    if (text.size() > kMaxCounted) return std::nullopt;
    flags |= field.flag;
    stringData.U16(static_cast<uint32_t>(text.size()));
    stringData.Utf16(text);
  }

  ByteWriter out;
  out.U32(kHeaderSize);
  out.Bytes(kShellLinkClsid);
  out.U32(flags);
  out.U32(facts.attributes);
  out.U64(facts.written);  // created
  out.U64(facts.written);  // accessed
  out.U64(facts.written);  // written
  out.U32(static_cast<uint32_t>(std::min<uint64_t>(facts.size, UINT32_MAX)));
  out.U32(static_cast<uint32_t>(link.IconIndex));
  out.U32(HeaderShowCommand(link.ShowCmd));
  out.U16(link.Hotkey);
  out.U16(0);
  out.U32(0);
  out.U32(0);
  out.Bytes(*idList);
  out.Bytes(LinkInfo(link.Target));
  out.Bytes(stringData.bytes());
  out.U32(0);  // no extra data blocks
  return std::move(out.bytes());
}

bool TrkShellLink::Save(std::string_view linkFile) {
  LinkFile = WithoutQuotes(linkFile);
  Target = WithoutQuotes(Target);
  WorkingDirectory = WithoutQuotes(WorkingDirectory);
  Description = WithoutQuotes(Description);
  IconLocation = WithoutQuotes(IconLocation);
  // The shell takes a relative target against the current folder.
  if (!Target.empty()) Target = host::FullPathName(Target);
  const std::optional<std::string> bytes = ShellLinkBytes(*this);
  // No shell on the host keeps a view of the folder that would need the change notice.
  return bytes && host::ReplaceFileAtomically(LinkFile, *bytes);
}

}  // namespace tessaly
