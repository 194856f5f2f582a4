/*
 * Writes only the headers and the resource tree the version reader follows, little-endian, into a
 * zeroed 0x400-byte buffer; every other byte stays zero. The resource data directory points at RVA
 * 0x1000, and the single section maps that RVA to file offset 0x200. So the resource tree's
 * internal offsets count from 0x200, and the version block sits at file offset 0x258.
 */
#include "tests/support/PEFixture.h"

#include <string_view>

#include "support/ByteOrder.h"

namespace tessaly::test {

namespace {

constexpr uint32_t kResourceRva = 0x1000;

// A resource directory at `offset` with one numbered entry.
void PutDirectory(std::string& bytes, size_t offset, uint32_t id, uint32_t target) {
  // A directory header is 16 bytes with the numbered-entry count at 14, and its one 8-byte entry
  // follows, so each directory takes 0x18 bytes; that is why the levels below sit 0x18 apart.
  StoreLe16(bytes, offset + 14, 1);  // one numbered entry, no named ones
  StoreLe32(bytes, offset + 16, id);
  StoreLe32(bytes, offset + 20, target);
}

}  // namespace

std::string BuildPEImage(const PEFixtureOptions& options) {
  constexpr size_t kFileSize = 0x400;
  std::string bytes(kFileSize, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // Offset 60 of the DOS header holds the file offset of the PE signature.
  StoreLe32(bytes, 60, kPEHeaderOffset);

  const size_t pe = kPEHeaderOffset;
  bytes.replace(pe, 4, std::string_view("PE\0\0", 4));
  const size_t coff = pe + 4;
  // The optional header is 96 or 112 fixed bytes plus sixteen 8-byte data directories: 96 + 128
  // gives 224 and 112 + 128 gives 240.
  const uint32_t optionalSize = options.pe32Plus ? 240 : 224;
  StoreLe16(bytes, coff, options.pe32Plus ? 0x8664 : 0x14C);
  StoreLe16(bytes, coff + 2, 1);  // one section
  StoreLe16(bytes, coff + 16, optionalSize);
  StoreLe16(bytes, coff + 18, 0x2102);  // executable, 32-bit machine, DLL
  const size_t optional = coff + 20;
  StoreLe16(bytes, optional, options.pe32Plus ? 0x20B : 0x10B);
  const size_t countField = options.pe32Plus ? 108 : 92;
  StoreLe32(bytes, optional + countField, 16);
  // The directories follow the count; the resource one is the third, two 8-byte entries in, which
  // for PE32 is optional + 92 + 4 + 16.
  const size_t resourceDirectory = optional + countField + 4 + 2 * 8;
  StoreLe32(bytes, resourceDirectory, kResourceRva);
  StoreLe32(bytes, resourceDirectory + 4, 0x100);

  const size_t section = optional + optionalSize;
  bytes.replace(section, 5, ".rsrc");
  StoreLe32(bytes, section + 8, 0x100);                   // virtual size
  StoreLe32(bytes, section + 12, kResourceRva);           // virtual address
  StoreLe32(bytes, section + 16, 0x200);                  // raw size
  StoreLe32(bytes, section + 20, kPEResourceFileOffset);  // raw data offset

  const size_t root = kPEResourceFileOffset;
  // The high bit marks an entry that leads to a subdirectory; the rest is an offset from the
  // resource start.
  const uint32_t subdirectory = 0x80000000u;
  PutDirectory(bytes, root, options.withVersion ? 16 : 3, subdirectory | 0x18);
  PutDirectory(bytes, root + 0x18, options.versionName, subdirectory | 0x30);
  // The language entry lacks the high bit, so offset 0x48 holds a data entry: RVA, then size.
  PutDirectory(bytes, root + 0x30, 0x409, 0x48);
  // The block is 40 bytes of header and key, plus the 52-byte fixed info.
  const uint32_t infoSize = 40 + 52;
  StoreLe32(bytes, root + 0x48, kResourceRva + 0x58);
  StoreLe32(bytes, root + 0x4C, infoSize);

  const size_t info = root + 0x58;
  StoreLe16(bytes, info, infoSize);
  StoreLe16(bytes, info + 2, 52);
  const std::string_view key = "VS_VERSION_INFO";
  // The key is written as 16-bit characters from offset 6. Its 15 characters and the zero
  // terminator left by the buffer end at 38, so the fixed info starts at the next 4-byte boundary,
  // 40.
  for (size_t i = 0; i < key.size(); ++i) StoreLe16(bytes, info + 6 + 2 * i, key[i]);
  const size_t fixed = info + 40;
  StoreLe32(bytes, fixed, options.signature);
  StoreLe32(bytes, fixed + 4, 0x00010000);
  StoreLe32(bytes, fixed + 8, options.fileVersionMS);
  StoreLe32(bytes, fixed + 12, options.fileVersionLS);
  return bytes;
}

}  // namespace tessaly::test
