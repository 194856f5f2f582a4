/*
 * Tests the registry-path and INI helpers: how "ROOT\subkey" paths are parsed, how registry data
 * converts to and from text, registry reads and writes through a path on the test machine, and the
 * cache of INI file objects. The conversion tests need no machine. The RegIniMachine tests write
 * files on the host side of C: and read them back byte for byte. INI writes reach disk only at
 * IniFlushAll, which also empties the cache, so the next access loads the file again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Threading.h"
#include "support/IniFile.h"
#include "support/RegIni.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

using host::RootKey;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The four short root names match in any case. The long HKEY_ form, an unknown prefix or no prefix
// leaves the whole path as a sub key under the current user. A bare root, with or without its
// backslash, gives an empty sub key.
TEST(RegPath, ParseTakesFourRootsAndEverythingElseUnderCurrentUser) {
  struct Case {
    const char* path;
    RootKey root;
    const char* subKey;
  };
  const Case cases[] = {
      {"HKLM\\Software\\X", RootKey::kLocalMachine, "Software\\X"},
      {"hklm\\Software\\X\\", RootKey::kLocalMachine, "Software\\X"},
      {"HKCR\\.txt", RootKey::kClassesRoot, ".txt"},
      {"Hkcu\\Environment", RootKey::kCurrentUser, "Environment"},
      {"HKU\\.Default", RootKey::kUsers, ".Default"},
      {"HKLM", RootKey::kLocalMachine, ""},
      {"HKLM\\", RootKey::kLocalMachine, ""},
      {"Software\\X", RootKey::kCurrentUser, "Software\\X"},
      {"HKEY_LOCAL_MACHINE\\Software\\X", RootKey::kCurrentUser, "HKEY_LOCAL_MACHINE\\Software\\X"},
      {"HKLMX\\a", RootKey::kCurrentUser, "HKLMX\\a"},
      {"HKLM\\a\\\\", RootKey::kLocalMachine, "a\\"},  // only one backslash goes
      {"", RootKey::kCurrentUser, ""},
  };
  // Each failure message carries the path, so the failing case is named.
  for (const Case& c : cases) {
    const RegPathParts parts = RegPathParse(c.path);
    EXPECT_EQ(parts.root, c.root) << c.path;
    EXPECT_EQ(parts.subKey, c.subKey) << c.path;
  }
}

// In a double-byte code page a 0x5C byte may be the second half of a character.
TEST(RegPath, BackslashesFollowDoubleByteCharacters) {
  // Under code page 932 the 0x95 byte starts a two-byte character, so the backslash after it is
  // its trail byte. It is not stripped as a trailing separator, and ResolveFileName does not see a
  // folder in the name, so it puts the file in C:\windows.
  ASSERT_TRUE(host::SetAnsiCodePage(932));
  EXPECT_EQ(RegPathParse("HKLM\\Software\\\x95\\").subKey, "Software\\\x95\\");
  EXPECT_EQ(RegPathParse("HKLM\\Software\\\x95\\\\").subKey, "Software\\\x95\\");
  EXPECT_EQ(TrkIniFile::ResolveFileName("\x95\\.ini"), "C:\\windows\\\x95\\.ini");
  // Under 1252 the same byte is a character of its own, so the trailing backslash is stripped and
  // the name counts as a path with a folder, returned unchanged.
  ASSERT_TRUE(host::SetAnsiCodePage(1252));
  EXPECT_EQ(RegPathParse("HKLM\\Software\\\x95\\").subKey, "Software\\\x95");
  EXPECT_EQ(TrkIniFile::ResolveFileName("\x95\\.ini"), "\x95\\.ini");
}

// RegBinaryToHex gives two uppercase digits per byte. RegHexToBinary skips blanks and tabs and
// reads the digits in pairs, in either case; "\t0 0" becomes the pair "00", one zero byte.
TEST(RegTextForms, BinaryAndHex) {
  EXPECT_EQ(RegBinaryToHex("\x0A\x1B"), "0A1B");
  EXPECT_EQ(RegBinaryToHex("\x01\xAB\xFF"), "01ABFF");
  EXPECT_EQ(RegBinaryToHex(""), "");
  EXPECT_EQ(RegHexToBinary("01 ab ff"), "\x01\xAB\xFF");
  EXPECT_EQ(RegHexToBinary("0g12"), "\0\x12"s);  // a pair that is not hexadecimal gives 0
  EXPECT_EQ(RegHexToBinary("abc"), "\xAB");      // an odd last digit is dropped
  EXPECT_EQ(RegHexToBinary("\t0 0"), "\0"s);
}

TEST(RegTextForms, MultiStrings) {
  struct Case {
    std::string data;
    std::string text;
  };
  // On reading, each zero ends a string and the strings are joined with CRLF; a double zero ends
  // the data. In "a\0\0\0", the string "a" is followed by an empty string and then the terminator,
  // which gives "a\r\n".
  const Case reads[] = {
      {"a\0b\0\0"s, "a\r\nb"}, {"\0"s, ""}, {"", ""},
      {"a\0\0\0"s, "a\r\n"},  // an empty string before the terminator
      {"a\0b\0"s, "a\r\nb"},  // a missing final zero loses nothing
      {"ab"s, "ab"},
  };
  for (const Case& c : reads) EXPECT_EQ(RegMultiSzToText(c.data), c.text) << c.text;

  // On writing, each line gets its zero and the list gets one more. An empty list is a single
  // zero, and a line holding CRLF is split into two strings.
  EXPECT_EQ(RegMultiSzFromLines({"a", "b"}), "a\0b\0\0"s);
  EXPECT_EQ(RegMultiSzFromLines({}), "\0"s);
  EXPECT_EQ(RegMultiSzFromLines({"x\r\ny"}), "x\0y\0\0"s);

  // CR, LF and CRLF all break lines. A final break adds no empty line, and empty text gives no
  // lines.
  EXPECT_EQ(SplitTextLines("a\r\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(SplitTextLines("a\r\n"), (Lines{"a"}));
  EXPECT_EQ(SplitTextLines("a\nb\rc"), (Lines{"a", "b", "c"}));
  EXPECT_EQ(SplitTextLines("\r\n\r\n"), (Lines{"", ""}));
  EXPECT_EQ(SplitTextLines(""), Lines{});
}

TEST(RegTextForms, Numbers) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  // Decimal values up to 4294967295 wrap into int32, so "4294967295" is -1 and "2147483648" is
  // INT32_MIN. The prefixes 0x and $ mean hexadecimal. A leading blank or plus sign is allowed; a
  // value out of range, trailing junk, empty text or a bare prefix gives nullopt.
  const Case cases[] = {
      {"12", 12},
      {"-1", -1},
      {"4294967295", -1},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"0x10", 16},
      {"$ff", 255},
      {" 7", 7},
      {"+3", 3},
      {"4294967296", std::nullopt},
      {"-2147483649", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"0x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RegTextToInteger(c.text), c.value) << c.text;
}

class RegIniMachine : public test::MachineFixture {
 protected:
  // Flushing empties the INI cache so no cached object carries into the next test. The unquote
  // default is process-wide, so it is set back on.
  void TearDown() override {
    IniFlushAll();
    TrkIniFile::SetDefaultUnquote(true);
    test::MachineFixture::TearDown();
  }

  // WriteHost and ReadHost go around the machine and the INI cache. Binary mode keeps the CRLF
  // line ends exactly.
  std::string HostPath(const std::string& name) const { return OnC(name); }
  void WriteHost(const std::string& name, const std::string& bytes) const {
    std::ofstream(HostPath(name), std::ios::binary) << bytes;
  }
  std::string ReadHost(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

};

constexpr const char* kKey = "HKLM\\Software\\Tessaly Test";

// Types are given as numbers: 7 multi-string, 3 binary, 2 expandable, 4 dword. Text for a dword
// passes through RegTextToInteger, so "abc" is stored as 0, and the integer read returns that 0,
// not the fallback 5.
TEST_F(RegIniMachine, TextFormsRoundTripThroughTheRegistry) {
  ASSERT_TRUE(RegPathWriteText(kKey, "multi", 7, "a\r\nb"));
  EXPECT_EQ(RegPathValueType(kKey, "multi"), 7u);
  EXPECT_EQ(RegPathReadBinary(kKey, "multi"), "a\0b\0\0"s);
  EXPECT_EQ(RegPathReadText(kKey, "multi", "x"), "a\r\nb");

  ASSERT_TRUE(RegPathWriteText(kKey, "bin", 3, "01 ab ff"));
  EXPECT_EQ(RegPathValueType(kKey, "bin"), 3u);
  EXPECT_EQ(RegPathReadBinary(kKey, "bin"), "\x01\xAB\xFF"s);
  EXPECT_EQ(RegPathReadText(kKey, "bin", "x"), "01ABFF");
  EXPECT_EQ(RegPathReadHex(kKey, "bin", "x"), "01ABFF");

  ASSERT_TRUE(RegPathWriteText(kKey, "expand", 2, "%TEMP%"));
  EXPECT_EQ(RegPathValueType(kKey, "expand"), 1u);  // stored as a plain string
  EXPECT_EQ(RegPathReadBinary(kKey, "expand"), "%TEMP%\0"s);
  EXPECT_EQ(RegPathReadText(kKey, "expand", "x"), "%TEMP%");

  ASSERT_TRUE(RegPathWriteText(kKey, "dword", 4, "4294967295"));
  EXPECT_EQ(RegPathReadText(kKey, "dword", "x"), "-1");
  EXPECT_EQ(RegPathReadInteger(kKey, "dword", 5), -1);
  ASSERT_TRUE(RegPathWriteText(kKey, "notanumber", 4, "abc"));
  EXPECT_EQ(RegPathReadInteger(kKey, "notanumber", 5), 0);

  // Each of these types is refused, and no value is created, as the existence check after the loop
  // shows.
  for (uint32_t type : {0u, 5u, 6u, 11u}) {
    EXPECT_FALSE(RegPathWriteText(kKey, "other", type, "1")) << type;
  }
  EXPECT_FALSE(RegPathValueExists(kKey, "other"));

  // An empty value name reaches the key's default value. An empty multi-string list is stored as a
  // single zero byte.
  ASSERT_TRUE(RegPathWriteString(kKey, "", "default value"));
  EXPECT_EQ(RegPathReadText(kKey, "", "x"), "default value");
  ASSERT_TRUE(RegPathWriteMulti(kKey, "empty multi", {}));
  EXPECT_EQ(RegPathReadBinary(kKey, "empty multi"), "\0"s);
  EXPECT_EQ(RegPathReadText(kKey, "empty multi", "x"), "");
}

// RegPathWriteRaw stores any bytes under any type. Integer reads take up to four bytes,
// little-endian, so "\x34\x12" is 0x1234. The 8-byte qword falls back, and a dword of five bytes
// has no text form.
TEST_F(RegIniMachine, ReadsGiveTheFallbackForMissingOrUnfitValues) {
  ASSERT_TRUE(RegPathWriteRaw(kKey, "qword", host::RegType::kQword, "\1\0\0\0\0\0\0\0"s));
  ASSERT_TRUE(RegPathWriteRaw(kKey, "short", host::RegType::kBinary, "\x34\x12"s));
  ASSERT_TRUE(RegPathWriteRaw(kKey, "long dword", host::RegType::kDword, "\1\0\0\0\0"s));

  EXPECT_EQ(RegPathReadInteger(kKey, "qword", 9), 9);  // more than 4 bytes
  EXPECT_EQ(RegPathReadInteger(kKey, "short", 9), 0x1234);
  EXPECT_EQ(RegPathReadInteger(kKey, "missing", 9), 9);
  EXPECT_EQ(RegPathReadText(kKey, "qword", "fb"), "fb");  // a type without a text form
  // For the five-byte dword the fallback text itself passes through the integer rules: "7" stays
  // "7", "4294967295" becomes "-1" and "abc" becomes "0".
  EXPECT_EQ(RegPathReadText(kKey, "long dword", "7"), "7");
  EXPECT_EQ(RegPathReadText(kKey, "long dword", "4294967295"), "-1");
  EXPECT_EQ(RegPathReadText(kKey, "long dword", "abc"), "0");
  EXPECT_EQ(RegPathReadText(kKey, "missing", "fb"), "fb");
  EXPECT_EQ(RegPathReadHex(kKey, "missing", "fb"), "fb");
  EXPECT_EQ(RegPathReadBinary(kKey, "missing"), std::nullopt);
  EXPECT_EQ(RegPathValueType(kKey, "missing"), 0u);
  EXPECT_EQ(RegPathValueSize(kKey, "missing"), 0u);
  EXPECT_EQ(RegPathValueSize(kKey, "qword"), 8u);
  EXPECT_EQ(RegPathValueType("HKLM\\Software\\No Such Key", "v"), 0u);

  // With a null buffer RegPathReadRaw reports the size. A buffer that is too small fails, reports
  // the size needed and is left untouched. A buffer that fits is filled and the size set to the
  // byte count. A missing value fails.
  uint32_t size = 0;
  EXPECT_TRUE(RegPathReadRaw(kKey, "short", nullptr, size));
  EXPECT_EQ(size, 2u);
  char small[1] = {'x'};
  size = sizeof small;
  EXPECT_FALSE(RegPathReadRaw(kKey, "short", small, size));
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(small[0], 'x');
  char fits[8] = {};
  size = sizeof fits;
  EXPECT_TRUE(RegPathReadRaw(kKey, "short", fits, size));
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(std::string(fits, 2), "\x34\x12");
  EXPECT_FALSE(RegPathReadRaw(kKey, "missing", nullptr, size));
}

TEST_F(RegIniMachine, PathsNameTheRightKeys) {
  // The lowercase root and the trailing backslashes name the same key. The keys in between are
  // created, so Deep exists after Er is written.
  ASSERT_TRUE(RegPathWriteInteger("hklm\\Software\\X\\Deep\\Er", "v", 1));
  EXPECT_TRUE(RegPathKeyExists("HKLM\\Software\\X\\"));
  EXPECT_TRUE(RegPathKeyExists("HKLM\\Software\\X\\Deep"));
  EXPECT_EQ(RegPathReadInteger("HKLM\\Software\\X\\Deep\\Er\\", "v", 0), 1);

  ASSERT_TRUE(RegPathWriteString("Software\\X", "u", "user"));
  EXPECT_EQ(RegPathReadText("HKCU\\Software\\X", "u", ""), "user");

  // The long form is not a root: it becomes a literal sub key under the current user, and nothing
  // is written under the local machine.
  ASSERT_TRUE(RegPathWriteString("HKEY_LOCAL_MACHINE\\Software\\Y", "w", "1"));
  EXPECT_TRUE(host::Registry::KeyExists(RootKey::kCurrentUser, "HKEY_LOCAL_MACHINE\\Software\\Y"));
  EXPECT_FALSE(host::Registry::KeyExists(RootKey::kLocalMachine, "Software\\Y"));
}

TEST_F(RegIniMachine, KeysAreEnumeratedAndDeleted) {
  ASSERT_TRUE(RegPathWriteString("HKCU\\Software\\Del\\A\\A1", "v", "1"));
  ASSERT_TRUE(RegPathWriteString("HKCU\\Software\\Del\\B", "v", "1"));
  // RegPathEnumKeys clears the list first, so "stale" is gone, and a missing key leaves the list
  // empty.
  Lines names{"stale"};
  RegPathEnumKeys("HKCU\\Software\\Del\\", names);
  EXPECT_EQ(names, (Lines{"A", "B"}));
  RegPathEnumKeys("HKCU\\Software\\Missing", names);
  EXPECT_TRUE(names.empty());

  EXPECT_TRUE(RegPathDeleteValue("HKCU\\Software\\Del\\B", "v"));
  EXPECT_FALSE(RegPathDeleteValue("HKCU\\Software\\Del\\B", "v"));
  // A delete without the recursive flag fails while sub keys exist. A recursive delete removes the
  // whole tree but not its parent.
  EXPECT_FALSE(RegPathDeleteKey("HKCU\\Software\\Del", false));  // it has sub keys
  EXPECT_TRUE(RegPathKeyExists("HKCU\\Software\\Del\\A\\A1"));
  EXPECT_TRUE(RegPathDeleteKey("HKCU\\Software\\Del\\", true));
  EXPECT_FALSE(RegPathKeyExists("HKCU\\Software\\Del"));
  EXPECT_TRUE(RegPathKeyExists("HKCU\\Software"));
  EXPECT_FALSE(RegPathDeleteKey("HKCU", true));  // a root is never deleted
  EXPECT_FALSE(RegPathDeleteKey("HKCU\\Software\\Del", false));
}

TEST_F(RegIniMachine, UniqueValueNameIsFree) {
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\";
  for (int i = 0; i < 20; ++i) {
    // Each name is the prefix followed only by digits and is not in use. Writing it before the
    // next round makes the next call pick another name.
    const std::string name = RegPathUniqueValueName(key, "xo");
    ASSERT_GT(name.size(), 2u);
    EXPECT_EQ(name.substr(0, 2), "xo");
    EXPECT_EQ(name.find_first_not_of("0123456789", 2), std::string::npos) << name;
    EXPECT_FALSE(RegPathValueExists(key, name));
    ASSERT_TRUE(RegPathWriteString(key, name, "taken"));
  }
}

TEST_F(RegIniMachine, ReadOnlyCacheEntryIsReloadedWritableAtTheFirstWrite) {
  WriteHost("cache.ini", "[s]\r\na=1\r\n");
  EXPECT_EQ(IniReadString("C:\\cache.ini", "s", "a", ""), "1");
  // The read-only object is cached: a change on disk is not seen by readers...
  WriteHost("cache.ini", "[s]\r\na=2\r\n");
  EXPECT_EQ(IniReadString("C:\\cache.ini", "s", "a", ""), "1");
  // ...until the first write loads the file again, writable.
  EXPECT_TRUE(IniWriteString("C:\\cache.ini", "s", "b", "x"));
  // Section and key names match in any case.
  EXPECT_EQ(IniReadString("C:\\cache.ini", "S", "A", ""), "2");
  // Later reads and writes use that one object, under any spelling of the file's name.
  WriteHost("cache.ini", "[s]\r\na=3\r\n");
  // This spelling resolves to the same file, so the read returns b, which so far exists only in
  // the cached object.
  EXPECT_EQ(IniReadString("c:\\DATA\\..\\CACHE.INI", "s", "b", ""), "x");
  EXPECT_TRUE(IniWriteString("c:\\cache.ini", "s", "c", "y"));
  EXPECT_EQ(ReadHost("cache.ini"), "[s]\r\na=3\r\n");  // nothing written before the flush
  EXPECT_TRUE(IniFlushAll());
  // The flush writes the whole object: the reloaded a=2, then b and c, and a blank line after the
  // section. The host's a=3 is overwritten.
  EXPECT_EQ(ReadHost("cache.ini"), "[s]\r\na=2\r\nb=x\r\nc=y\r\n\r\n");
  // The cache is empty now: the next read loads the file again.
  WriteHost("cache.ini", "[s]\r\na=4\r\n");
  EXPECT_EQ(IniReadString("C:\\cache.ini", "s", "a", ""), "4");
}

TEST_F(RegIniMachine, IniSectionsByFileName) {
  WriteHost("lang.ini",
            "; strings\r\n[Strings]\r\nA = \"one\"\r\nB=two\r\n[Uninstall.Strings]\r\nC=3\r\n");
  Lines sections{"stale"};
  // Sections are read in file order; the comment line is skipped, and the list's old content is
  // cleared.
  IniReadSections("C:\\lang.ini", sections);
  EXPECT_EQ(sections, (Lines{"Strings", "Uninstall.Strings"}));
  Lines keys;
  IniReadSection("C:\\lang.ini", "strings", keys);
  EXPECT_EQ(keys, (Lines{"A", "B"}));
  Lines values{"B=default", "Z=default"};
  // Blanks around "=" are trimmed, so the line " A = " names A. Names found in the file come with
  // the file's values, and a name the file lacks keeps its default.
  IniReadSectionValues("C:\\lang.ini", "Strings", values);
  EXPECT_EQ(values, (Lines{"A=one", "B=two", "Z=default"}));  // Unquote starts on

  // Emptying the cache makes the next read load the file again, under the new unquote setting.
  IniFlushAll();
  TrkIniFile::SetDefaultUnquote(false);
  EXPECT_EQ(IniReadString("C:\\lang.ini", "Strings", "A", ""), "\"one\"");
  IniFlushAll();
  TrkIniFile::SetDefaultUnquote(true);
  EXPECT_EQ(IniReadString("C:\\lang.ini", "Strings", "A", ""), "one");

  // An entry with an empty name and an empty entry are dropped. "y", which has no "=", is written
  // as "y=".
  EXPECT_TRUE(IniWriteSectionValues("C:\\out.ini", "Strings", {"x=1", "=skipped", "", "y"}));
  EXPECT_TRUE(IniDeleteKey("C:\\out.ini", "Strings", "x"));
  EXPECT_TRUE(IniWriteString("C:\\out.ini", "Strings", "z", "2"));
  EXPECT_TRUE(IniFlushAll());
  EXPECT_EQ(ReadHost("out.ini"), "[Strings]\r\ny=\r\nz=2\r\n\r\n");

  // A missing file reads as empty; a nameless one cannot be written.
  EXPECT_EQ(IniReadString("C:\\missing.ini", "s", "k", "="), "=");
  EXPECT_FALSE(IniWriteString("", "s", "k", "v"));
  EXPECT_EQ(IniReadString("", "s", "k", "fb"), "fb");
}

TEST_F(RegIniMachine, ReadOnlyFileIsReadButNotWritten) {
  WriteHost("locked.ini", "[s]\r\na=1\r\n");
  // With the read-only attribute set, the write and the delete are refused, reads still work, and
  // the flush succeeds without touching the file.
  ASSERT_TRUE(host::SetFileAttributes("C:\\locked.ini", host::FileAttribute::kReadOnly));
  EXPECT_FALSE(IniWriteString("C:\\locked.ini", "s", "b", "2"));
  EXPECT_FALSE(IniDeleteKey("C:\\locked.ini", "s", "a"));
  EXPECT_EQ(IniReadString("C:\\locked.ini", "s", "a", ""), "1");
  EXPECT_TRUE(IniFlushAll());
  EXPECT_EQ(ReadHost("locked.ini"), "[s]\r\na=1\r\n");
}

TEST_F(RegIniMachine, FlushReportsAFileThatCannotBeWritten) {
  WriteHost("blocker", "a file where a folder should be");
  // This write succeeds because nothing reaches disk before the flush. The flush then fails for
  // this file but still writes fine.ini.
  EXPECT_TRUE(IniWriteString("C:\\blocker\\x.ini", "s", "k", "v"));
  EXPECT_TRUE(IniWriteString("C:\\fine.ini", "s", "k", "v"));
  EXPECT_FALSE(IniFlushAll());
  EXPECT_EQ(ReadHost("fine.ini"), "[s]\r\nk=v\r\n\r\n");
}

// The worker thread and the main thread both reach the INI cache (and the registry behind the
// paths); every key each thread wrote is in the file, also with flushes in between.
TEST_F(RegIniMachine, ThreadsWritingThroughTheCacheLoseNothing) {
  // Each thread writes its own 100 keys and reads each one back at once, flushing every 25 keys.
  // The final count must then be all 400 names.
  constexpr int kThreads = 4, kKeys = 100;
  std::vector<host::Thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(host::Thread::Start([t] {
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_TRUE(IniWriteString("C:\\shared.ini", "s", key, "v"));
        EXPECT_EQ(IniReadString("C:\\shared.ini", "s", key, ""), "v");
        if (i % 25 == 0) {
          EXPECT_TRUE(IniFlushAll());
        }
      }
    }));
  }
  // The threads are joined before the last flush, so no write can come after it.
  for (host::Thread& thread : threads) thread.Join();
  ASSERT_TRUE(IniFlushAll());
  std::vector<std::string> keys;
  IniReadSection("C:\\shared.ini", "s", keys);
  EXPECT_EQ(keys.size(), size_t{kThreads * kKeys});
}

}  // namespace
}  // namespace tessaly
