/*
 * Feeds images from BuildPEImage through MemoryByteSource to ReadFixedFileVersion and
 * IsWin32Module. Good images of both kinds must give the fixed file version. Damaged, cut or
 * foreign data must give no version instead of a wrong one.
 */
#include "support/PEVersion.h"

#include <gtest/gtest.h>

#include "tests/support/PEFixture.h"

namespace tessaly {
namespace {

using test::BuildPEImage;
using test::PEFixtureOptions;

std::optional<FixedFileVersion> VersionOf(const std::string& bytes) {
  MemoryByteSource source(bytes);
  return ReadFixedFileVersion(source);
}

TEST(PEVersion, ReadsTheFixedVersionOfBothImageKinds) {
  for (const bool pe32Plus : {false, true}) {
    PEFixtureOptions options;
    options.pe32Plus = pe32Plus;
    // Each 32-bit half splits into two unsigned 16-bit parts, high first: 0x0005FFFF gives 5.65535
    // and 0x80000001 gives 32768.1.
    options.fileVersionMS = 0x0005FFFF;
    options.fileVersionLS = 0x80000001;
    const auto version = VersionOf(BuildPEImage(options));
    ASSERT_TRUE(version) << pe32Plus;
    EXPECT_EQ(version->Text(), "5.65535.32768.1");
  }
}

TEST(PEVersion, VersionResourceUnderAnotherNameIsStillFound) {
  PEFixtureOptions options;
  options.versionName = 7;
  // The version is found under any name below the version type, not only name 1.
  EXPECT_EQ(VersionOf(BuildPEImage(options)), (FixedFileVersion{0x00010002, 0x00030004}));
}

TEST(PEVersion, FilesWithoutAValidVersionGiveNone) {
  PEFixtureOptions noVersion;
  noVersion.withVersion = false;
  PEFixtureOptions badSignature;
  badSignature.signature = 0x12345678;
  EXPECT_FALSE(VersionOf(BuildPEImage(noVersion)));
  EXPECT_FALSE(VersionOf(BuildPEImage(badSignature)));
  EXPECT_FALSE(VersionOf(""));
  EXPECT_FALSE(VersionOf("\x7f" "ELF and then some bytes that are not a Windows image at all......."));
}

// Damage at every header field the reader follows must give "no version", never a read outside
// the data (the sanitizer build checks the latter).
TEST(PEVersion, DamagedImagesGiveNone) {
  const std::string good = BuildPEImage();
  struct Damage {
    const char* what;
    size_t offset;
    std::string bytes;
  };
  // The offsets follow BuildPEImage. From the PE header: +24 is the optional header magic, +24+92
  // the PE32 directory count (2 cannot reach the resource entry, the third), and +24+96+16 the
  // resource RVA. From the resource start: +14 is the root entry count, +20 the root target with
  // its subdirectory bit kept, +0x48 the data entry RVA, +0x58 the block length and +0x58+6 the
  // first key character.
  const Damage damages[] = {
      {"header offset beyond the file", 60, std::string("\xff\xff\x00\x00", 4)},
      {"header offset zero", 60, std::string(4, '\0')},
      {"no PE signature", test::kPEHeaderOffset, "PX"},
      {"unknown optional header", test::kPEHeaderOffset + 24, "\x07\x01"},
      {"too few data directories", test::kPEHeaderOffset + 24 + 92, std::string("\x02\0\0\0", 4)},
      {"resource RVA outside the sections", test::kPEHeaderOffset + 24 + 96 + 16,
       std::string("\x00\x90\x00\x00", 4)},
      {"huge directory entry count", test::kPEResourceFileOffset + 14, "\xff\xff"},
      {"subdirectory offset beyond the resource", test::kPEResourceFileOffset + 20,
       std::string("\x00\xf0\x00\x80", 4)},
      {"data entry RVA outside", test::kPEResourceFileOffset + 0x48,
       std::string("\xff\xff\xff\x7f", 4)},
      {"block longer than its resource", test::kPEResourceFileOffset + 0x58, "\xff\x7f"},
      {"wrong key", test::kPEResourceFileOffset + 0x58 + 6, "W"},
  };
  ASSERT_TRUE(VersionOf(good));
  for (const Damage& damage : damages) {
    std::string bytes = good;
    bytes.replace(damage.offset, damage.bytes.size(), damage.bytes);
    EXPECT_FALSE(VersionOf(bytes)) << damage.what;
  }
  // The cuts end inside the header-offset field at 60, before the section data, right after the
  // data entry at 0x248, and inside the fixed info, which runs to 0x2B4.
  for (size_t length : {size_t{63}, size_t{0x100}, size_t{0x250}, size_t{0x2A0}}) {
    EXPECT_FALSE(VersionOf(good.substr(0, length))) << "cut at " << length;
  }
}

TEST(PEVersion, ModuleProbe) {
  const std::string image = BuildPEImage();
  MemoryByteSource module(image);
  EXPECT_TRUE(IsWin32Module(module));
  std::string noSignature = image;
  // Only the byte after "PE" changes, and that is enough to reject the module.
  noSignature[test::kPEHeaderOffset + 2] = 'X';
  MemoryByteSource damaged(noSignature);
  EXPECT_FALSE(IsWin32Module(damaged));
  const std::string shortFile = image.substr(0, 63);
  MemoryByteSource tooShort(shortFile);
  // 63 bytes cut off the last byte of the header offset at 60.
  EXPECT_FALSE(IsWin32Module(tooShort));
}

}  // namespace
}  // namespace tessaly
