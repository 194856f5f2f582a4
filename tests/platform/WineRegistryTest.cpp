#include "platform/WineRegistry.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/database/SmallStack.h"

namespace tessaly::host {
namespace {

constexpr std::u16string_view kUserRoot = u"REGISTRY\\User\\S-1-5-21-0-0-0-1000";
constexpr char kHeader[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n";

// 2026-12-12 12:00:00 UTC as FILETIME; bracket seconds 1797076800.
constexpr uint64_t kFixedTime = 134415504000000000ULL;
uint64_t FixedClock() { return kFixedTime; }

WineRegistryFile Load(std::string_view text) {
  return WineRegistryFile::Parse(text, "user.reg", std::u16string(kUserRoot), FixedClock);
}

std::string Bytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::string ReadData(const std::string& name) {
  const char* folder = std::getenv("TESSALY_TEST_DATA");
  std::ifstream in(std::string(folder ? folder : "tests/data") + "/registry/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text one value gets in a freshly written key.
std::string CanonicalValue(std::u16string_view name, uint32_t type, const std::string& data) {
  WineRegistryFile file{std::u16string(kUserRoot)};
  file.SetClock(FixedClock);
  WineKey* key = file.CreateKey(u"K");
  EXPECT_TRUE(file.SetValue(*key, name, type, data));
  const std::string text = file.Serialize("win64");
  const std::string keyLines = "[K] 1797076800\n#time=1dd8a305039a000\n";
  const size_t at = text.find(keyLines);
  EXPECT_NE(at, std::string::npos) << text;
  return text.substr(at + keyLines.size());
}

TEST(WineRegistryFormat, EscapesStringsAsWineDoes) {
  struct Case {
    std::u16string text;
    std::string_view escapes;
    std::string expected;
  };
  const Case cases[] = {
      {u"caf\u00e9", "\"\"", "caf\\xe9"},
      {u"\u00e9a", "\"\"", "\\x00e9a"},             // a hex digit after the escape pads it to 4
      {u"\u20ac1", "\"\"", "\\x20ac1"},
      {u"\u00e9g", "\"\"", "\\xe9g"},               // g is no hex digit
      {u"x\U0001F600y", "\"\"", "x\\xd83d\\xde00y"},  // surrogates one by one
      {std::u16string(u"a\u00012\u0001x\u001bq\u007fz\u000bv\u000cf\u0007\u0008", 15), "\"\"",
       "a\\0012\\1x\\eq\x7fz\\vv\\ff\\a\\b"},
      {std::u16string(u"a\0001\0x\0", 6), "\"\"", "a\\0001\\0x"},  // the last NUL is implied
      {u"na\"me\\with\\back", "\"\"", "na\\\"me\\\\with\\\\back"},
      {u"br[ack]et\"", "[]", "br\\[ack\\]et\""},     // key names escape brackets, not quotes
      {u"\t\n\r", "\"\"", "\\t\\n\\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wineformat::EscapeString(c.text, c.escapes), c.expected);
    std::u16string back;
    const std::string quoted = c.expected + (c.escapes == "[]" ? "]" : "\"");
    ASSERT_TRUE(wineformat::ParseString(quoted, c.escapes == "[]" ? ']' : '"', back)) << c.expected;
    std::u16string expected = c.text;
    if (!expected.empty() && expected.back() == u'\0') expected.pop_back();
    EXPECT_EQ(back, expected) << c.expected;
  }
}

TEST(WineRegistryFormat, ParsesEscapesTheLoaderAccepts) {
  struct Case {
    std::string_view text;
    std::optional<std::u16string> expected;
    size_t consumed = 0;
  };
  const Case cases[] = {
      {"a\\xq\"", u"axq", 5},                // \x without digits is a literal x
      {"\\x41424\"", u"\u41424", 8},         // at most 4 hex digits
      {"\\101\\7\"", u"A\u0007", 7},          // octal, up to 3 digits
      {"\\q\\\"\\\\\"", u"q\"\\", 7},         // any other escaped character stands for itself
      {"caf\xc3\xa9 \xf0\x9f\x98\x80\"", u"caf\u00e9 \U0001F600", 11},  // raw UTF-8
      {"a\xff" "b\"", u"ab", 4},              // invalid bytes are dropped
      {"v\" junk", u"v", 2},                  // text after the closing quote is ignored
      {"no end", std::nullopt},
      {"ends with\\", std::nullopt},
  };
  for (const Case& c : cases) {
    std::u16string out;
    const std::optional<size_t> consumed = wineformat::ParseString(c.text, '"', out);
    ASSERT_EQ(consumed.has_value(), c.expected.has_value()) << c.text;
    if (!consumed) continue;
    EXPECT_EQ(out, *c.expected) << c.text;
    EXPECT_EQ(*consumed, c.consumed) << c.text;
  }
}

TEST(WineRegistryFormat, WritesEachTypeAsWineDoes) {
  struct Case {
    uint32_t type;
    std::string data;
    std::string expected;
  };
  const std::string nul(2, '\0');
  const Case cases[] = {
      {1, Bytes(u"hello") + nul, "\"v\"=\"hello\"\n"},
      {1, nul, "\"v\"=\"\"\n"},
      {2, Bytes(u"%TEMP%\\x") + nul, "\"v\"=str(2):\"%TEMP%\\\\x\"\n"},
      {7, Bytes(std::u16string(u"a\0b\0c\0", 6)) + nul, "\"v\"=str(7):\"a\\0b\\0c\\0\"\n"},
      {7, nul, "\"v\"=str(7):\"\"\n"},
      {1, Bytes(u"abc"), "\"v\"=hex(1):61,00,62,00,63,00\n"},  // unterminated: hex
      {2, std::string("a\0b", 3), "\"v\"=hex(2):61,00,62\n"},   // odd length: hex
      {4, std::string("\xef\xbe\xad\xde", 4), "\"v\"=dword:deadbeef\n"},
      {4, std::string("\x01\x02", 2), "\"v\"=hex(4):01,02\n"},
      {3, "", "\"v\"=hex:\n"},
      {3, std::string("\x01\xab\xff", 3), "\"v\"=hex:01,ab,ff\n"},
      {0, nul, "\"v\"=hex(0):00,00\n"},
      {5, std::string("\x78\x56\x34\x12", 4), "\"v\"=hex(5):78,56,34,12\n"},
      {11, std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8), "\"v\"=hex(b):88,77,66,55,44,33,22,11\n"},
      {0xffff0007, "\x01", "\"v\"=hex(ffff0007):01\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(CanonicalValue(u"v", c.type, c.data), c.expected) << c.expected;
  EXPECT_EQ(CanonicalValue(u"", 1, Bytes(u"d") + nul), "@=\"d\"\n");
}

TEST(WineRegistryFormat, WrapsHexLinesAtWinesWidth) {
  std::string bytes;
  for (int i = 0; i < 60; ++i) bytes += static_cast<char>(i);
  EXPECT_EQ(CanonicalValue(u"BinLong", 3, bytes),
            "\"BinLong\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\n"
            "  15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,\\\n"
            "  2e,2f,30,31,32,33,34,35,36,37,38,39,3a,3b\n");
  // The first line's room depends on the name's length.
  EXPECT_EQ(CanonicalValue(u"a very long value name that pushes the hex data far to the right edge", 3,
                           bytes.substr(0, 30)),
            "\"a very long value name that pushes the hex data far to the right edge\"=hex:00,\\\n"
            "  01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,\\\n"
            "  1a,1b,1c,1d\n");
}

TEST(WineRegistryFormat, SortsNamesInWinesOrder) {
  const std::u16string_view observed[] = {u"a", u"a b", u"A_b", u"ab", u"b"};
  for (size_t i = 0; i + 1 < std::size(observed); ++i) {
    EXPECT_LT(WineCompareNames(observed[i], observed[i + 1]), 0);
  }
  EXPECT_LT(WineCompareNames(u"_under", u"Accent"), 0);
  for (std::u16string_view before : {u"[", u"]", u"^", u"_", u"`"}) EXPECT_LT(WineCompareNames(before, u"a"), 0);
  EXPECT_GT(WineCompareNames(u"{", u"Z"), 0);
  EXPECT_EQ(WineCompareNames(u"SOFTWARE", u"software"), 0);
  EXPECT_EQ(WineCompareNames(u"\u00c9t\u00c9", u"\u00e9t\u00e9"), 0);

  // Keys created in any order are written sorted, parent before children.
  WineRegistryFile file{std::u16string(kUserRoot)};
  file.SetClock(FixedClock);
  for (std::u16string_view path : {u"R\\ab", u"R\\a\\sub", u"R\\A_b", u"R\\a b", u"R\\a"}) {
    file.SetValue(*file.CreateKey(path), u"x", 4, std::string(4, '\0'));
  }
  const std::string text = file.Serialize("win64");
  size_t last = 0;
  for (const char* key : {"[R\\\\a]", "[R\\\\a\\\\sub]", "[R\\\\a b]", "[R\\\\A_b]", "[R\\\\ab]"}) {
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  EXPECT_EQ(text.find("[R]"), std::string::npos);  // value-less parents stay implicit
}

// Wine's own files are canonical: a loaded file is written back byte for byte, both from the kept
// lines and when every key is written anew.
TEST(WineRegistryFormat, RealWineFilesRoundTripByteForByte) {
  struct Fixture {
    const char* name;
    std::u16string root;
  };
  const Fixture fixtures[] = {{"wine-user.reg", std::u16string(kUserRoot)},
                              {"wine-userdef.reg", u"REGISTRY\\User\\.Default"}};
  for (const Fixture& fixture : fixtures) {
    const std::string text = ReadData(fixture.name);
    ASSERT_FALSE(text.empty()) << fixture.name;
    WineRegistryFile file = WineRegistryFile::Parse(text, fixture.name, fixture.root);
    EXPECT_TRUE(file.problems().empty()) << fixture.name;
    EXPECT_EQ(file.Serialize("win64"), text) << fixture.name;
    file.ForgetOriginalText();
    EXPECT_EQ(file.Serialize("win64"), text) << fixture.name;
  }
}

TEST(WineRegistryFormat, ReadsEveryValueOfTheWineFixture) {
  WineRegistryFile file = Load(ReadData("wine-user.reg"));
  const WineKey* key = file.FindKey(u"software\\regtest");
  ASSERT_NE(key, nullptr);
  struct Expected {
    std::u16string_view name;
    uint32_t type;
    std::string data;
  };
  const std::string nul(2, '\0');
  const Expected expected[] = {
      {u"", 1, Bytes(u"default") + nul},
      {u"caf\u00e9", 1, Bytes(u"\u00e9 then a: \u00e9a") + nul},
      {u"euro", 1, Bytes(u"\u20ac1 and \u4e2d\u6587 and x\U0001F600y") + nul},
      {u"na\"me\\with\\back", 1, Bytes(u"v") + nul},
      {u"nulls", 1, Bytes(std::u16string(u"a\0" u"1\0x", 5)) + nul},
      {u"multi", 7, Bytes(std::u16string(u"a\0b\0c\0", 6)) + nul},
      {u"dw", 4, std::string("\xef\xbe\xad\xde", 4)},
      {u"dwshort", 4, std::string("\x01\x02", 2)},
      {u"BinEmpty", 3, ""},
      {u"qword", 11, std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8)},
      {u"weird", 0xffff0007, "\x01"},
  };
  for (const Expected& e : expected) {
    const WineValue* value = key->FindValue(e.name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, e.type);
    EXPECT_EQ(value->data, e.data);
  }
  EXPECT_NE(file.FindKey(u"Software\\RegTest\\\u041a\u043b\u044e\u0447"), nullptr);
  EXPECT_NE(file.FindKey(u"Software\\RegTest\\Quote\"Key"), nullptr);
  EXPECT_NE(file.FindKey(u"Software\\RegTest\\Deep\\Er"), nullptr);  // implied by its sub key
}

// Changing one value rewrites its key block only; everything else keeps its text.
TEST(WineRegistryEdit, ChangesOnlyTheTouchedBlock) {
  const std::string text = ReadData("wine-user.reg");
  WineRegistryFile file = Load(text);
  WineKey* key = file.FindKey(u"Software\\RegTest\\a");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(file.SetValue(*key, u"x", 1, Bytes(u"2") + std::string(2, '\0')));
  EXPECT_TRUE(file.changed());
  const std::string saved = file.Serialize("win64");
  const std::string before = "[Software\\\\RegTest\\\\a] 1797082690\n#time=1dd8a3e07374156\n\"x\"=\"1\"\n";
  const std::string after = "[Software\\\\RegTest\\\\a] 1797076800\n#time=1dd8a305039a000\n\"x\"=\"2\"\n";
  ASSERT_NE(text.find(before), std::string::npos);
  std::string expected = text;
  expected.replace(expected.find(before), before.size(), after);
  EXPECT_EQ(saved, expected);
}

TEST(WineRegistryEdit, UpdatesKeyTimesAsTheServerDoes) {
  const std::string text = std::string(kHeader) +
                           "\n[A] 1000\n#time=1\n\"v\"=\"1\"\n"
                           "\n[A\\\\B] 1000\n#time=2\n\"v\"=\"1\"\n"
                           "\n[A\\\\B\\\\C] 1000\n#time=3\n";
  WineRegistryFile file = Load(text);
  WineKey& a = *file.FindKey(u"A");
  WineKey& b = *file.FindKey(u"A\\B");
  WineKey& c = *file.FindKey(u"A\\B\\C");

  // The same data again changes nothing, as in Wine.
  ASSERT_TRUE(file.SetValue(a, u"v", 1, Bytes(u"1") + std::string(2, '\0')));
  EXPECT_EQ(a.modified(), 1u);
  EXPECT_FALSE(file.changed());

  ASSERT_TRUE(file.SetValue(c, u"n", 4, std::string(4, '\0')));  // a value touches its key only
  EXPECT_EQ(c.modified(), kFixedTime);
  EXPECT_EQ(b.modified(), 2u);

  ASSERT_TRUE(file.CreateKey(u"A\\New"));  // a new key touches its parent
  EXPECT_EQ(a.modified(), kFixedTime);
  EXPECT_EQ(b.modified(), 2u);

  EXPECT_FALSE(file.DeleteKey(b));  // B has a sub key
  ASSERT_TRUE(file.DeleteValue(b, u"v"));
  ASSERT_TRUE(file.DeleteKey(c));
  EXPECT_EQ(b.modified(), kFixedTime);
  // B lost its values and its last sub key: it becomes an explicit empty key.
  EXPECT_NE(file.Serialize("win64").find("\n[A\\\\B] 1797076800\n#time=1dd8a305039a000\n\n[A\\\\New]"),
            std::string::npos);
}

TEST(WineRegistryLoad, ToleratesWhatWinesLoaderTolerates) {
  const std::string text =
      "WINE REGISTRY Version 2\r\n"
      ";; any comment\r\n"
      "#unknown global option\r\n"
      "\r\n"
      "[Z\\\\Late] 1700000000\r\n"
      "  \"crlf\" = \"v\" junk\r\n"
      "#unknown key option\r\n"
      "; comment inside a key\r\n"
      "\"dup\"=\"first\"\r\n"
      "\"DUP\"=str:\"second\"\r\n"
      "\"exp\"=hex(2):41,00,00,00\r\n"
      "\"dw\"=dword:123456789\r\n"
      "\"junk\"=dword:zz\r\n"
      "\"hex\"=hex:01 , 02,\\\r\n"
      "    AB,FF\r\n"
      "[A\\\\Deep\\\\Leaf]\r\n"
      "#time=1D9ABCDEF012345\r\n"
      "[Z\\\\late]\r\n"
      "@=\"merged\"\r\n";
  WineRegistryFile file = Load(text);
  EXPECT_TRUE(file.problems().empty()) << file.problems().front();
  const WineKey* late = file.FindKey(u"Z\\Late");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->name(), u"Late");                        // the first spelling is kept
  EXPECT_EQ(late->modified(), 1700000000ULL * 10000000 + kUnixEpochFileTime);
  EXPECT_EQ(late->FindValue(u"crlf")->data, Bytes(u"v") + std::string(2, '\0'));
  EXPECT_EQ(late->FindValue(u"dup")->name, u"dup");
  EXPECT_EQ(late->FindValue(u"dup")->data, Bytes(u"second") + std::string(2, '\0'));  // the last data wins
  EXPECT_EQ(late->FindValue(u"")->data, Bytes(u"merged") + std::string(2, '\0'));
  EXPECT_EQ(late->FindValue(u"exp")->type, 2u);
  EXPECT_EQ(late->FindValue(u"dw")->data, std::string("\x89\x67\x45\x23", 4));  // truncated to 32 bits
  EXPECT_EQ(late->FindValue(u"junk")->data, std::string(4, '\0'));
  EXPECT_EQ(late->FindValue(u"hex")->data, std::string("\x01\x02\xab\xff", 4));
  // #time wins, and parents the file only implies take the time of their first descendant.
  EXPECT_EQ(file.FindKey(u"A\\Deep\\Leaf")->modified(), 0x1D9ABCDEF012345ULL);
  EXPECT_EQ(file.FindKey(u"A")->modified(), 0x1D9ABCDEF012345ULL);
  EXPECT_EQ(file.FindKey(u"A\\Deep\\Leaf")->modified(), file.FindKey(u"A\\Deep")->modified());
}

// Malformed data loses nothing: the value reads as REG_NONE, as in Wine, but its line is kept.
TEST(WineRegistryLoad, KeepsTheLineOfMalformedData) {
  const std::string text = std::string(kHeader) +
                           "\n[K] 1000\n#time=1\n"
                           "\"bad\"=str(1):\"x\"\n"
                           "\"big\"=hex:1ff\n"
                           "\"open\"=\"unterminated\n"
                           "\"ok\"=\"1\"\n";
  WineRegistryFile file = Load(text);
  EXPECT_TRUE(file.writable());
  WineKey& key = *file.FindKey(u"K");
  for (std::u16string_view name : {u"bad", u"big", u"open"}) {
    ASSERT_NE(key.FindValue(name), nullptr);
    EXPECT_EQ(key.FindValue(name)->type, 0u);
    EXPECT_EQ(key.FindValue(name)->data, "");
  }
  ASSERT_TRUE(file.SetValue(key, u"ok", 1, Bytes(u"2") + std::string(2, '\0')));
  const std::string saved = file.Serialize("win64");
  EXPECT_NE(saved.find("\"bad\"=str(1):\"x\"\n\"big\"=hex:1ff\n\"ok\"=\"2\"\n\"open\"=\"unterminated\n"),
            std::string::npos)
      << saved;
}

// Hex data whose last line ends in a continuation runs into the end of the file. Kept as it was
// read, that line would take whatever a save writes after it as its continuation: the next value
// of a changed key, or the blank line before the next block (turning REG_NONE into data).
TEST(WineRegistryLoad, DataCutShortAtTheEndIsWrittenAnew) {
  const struct {
    const char* name;
    const char* keyToChange;  // null: a plain load and save
  } cases[] = {{"next value of a changed key", "Z"}, {"next block after sorting", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string(kHeader) + "\n[Zz] 1000\n\"v\"=\"1\"\n\n[Z] 1000\n\"cut\"=hex:01,\\";
    WineRegistryFile file = Load(text);
    ASSERT_TRUE(file.writable());
    if (c.keyToChange) {
      ASSERT_TRUE(file.SetValue(*file.FindKey(u"Z"), u"new", 4, std::string("\x07\0\0\0", 4)));
    }
    const WineRegistryFile reloaded = Load(file.Serialize("win64"));
    ASSERT_TRUE(reloaded.writable());
    const WineKey& key = *reloaded.FindKey(u"Z");
    ASSERT_NE(key.FindValue(u"cut"), nullptr);
    EXPECT_EQ(key.FindValue(u"cut")->type, 0u);
    EXPECT_EQ(key.FindValue(u"cut")->data, "");
    EXPECT_EQ(key.values().size(), c.keyToChange ? 2u : 1u);
    ASSERT_NE(reloaded.FindKey(u"Zz"), nullptr);
    ASSERT_NE(reloaded.FindKey(u"Zz")->FindValue(u"v"), nullptr);
  }
}

TEST(WineRegistryLoad, ReportsMalformedFilesWithFileAndLine) {
  struct Case {
    std::string text;
    std::string problem;
  };
  const std::string h(kHeader);
  const Case cases[] = {
      {"", "user.reg:1: Not a Wine registry file"},
      {"\xef\xbb\xbfWINE REGISTRY Version 2\n", "user.reg:1: Not a Wine registry file"},
      {" WINE REGISTRY Version 2\n", "user.reg:1: Not a Wine registry file"},
      {"WINE REGISTRY Version 3\n", "user.reg:1: Not a Wine registry file"},
      {"WINE REGISTRY Version 2\n#arch=win16\n", "user.reg:2: Unknown architecture"},
      {h + "\n[K] 1\nnonsense\n", "user.reg:7: Unrecognized input"},
      {h + "\"v\"=\"1\"\n", "user.reg:5: Value without key"},
      {h + "\n[K\n\"v\"=\"1\"\n", "user.reg:6: Malformed key"},
      {h + "\n[K] 1\n\"v=\"1\"\n", "user.reg:7: Malformed value name"},
      {h + "\n[K] 1\n\"v\" \"1\"\n", "user.reg:7: Malformed value name"},
      {h + "\n[K] 1\n@\n", "user.reg:7: Malformed value name"},
      {h + "\n[" + std::string(257, 'n') + "] 1\n", "user.reg:6: Error creating key"},
  };
  for (const Case& c : cases) {
    WineRegistryFile file = Load(c.text);
    ASSERT_FALSE(file.problems().empty()) << c.problem;
    EXPECT_EQ(file.problems().front().substr(0, c.problem.size()), c.problem);
    EXPECT_FALSE(file.writable());
    EXPECT_EQ(file.CreateKey(u"New"), nullptr);
    EXPECT_FALSE(file.changed());
  }
  // A malformed key loses its values too, each reported.
  WineRegistryFile file = Load(h + "\n[K\n\"a\"=\"1\"\n\"b\"=\"1\"\n");
  ASSERT_EQ(file.problems().size(), 3u);
  EXPECT_EQ(file.problems()[2], "user.reg:8: Value without key");
}

// A key nested far deeper than any stack: loading, writing its path and releasing the file run on a
// small stack, where a recursion per level would overflow.
TEST(WineRegistryEdit, KeysOfAnyDepthAreLoadedWrittenAndReleased) {
  constexpr size_t kDepth = 300000;
  std::string path = "Software";
  for (size_t i = 0; i < kDepth; ++i) path += "\\\\k";
  const std::string deepBlock = "[" + path + "] 1797076800\n#time=1dd8a305039a000\n\"v\"=\"x\"\n";
  const std::string text = std::string(kHeader) + "\n" + deepBlock;

  size_t depth = 0;
  bool keptByteForByte = false, writtenAgain = false;
  test::RunOnSmallStack([&] {
    WineRegistryFile file = Load(text);
    for (const WineKey* key = file.FindKey(u"Software"); key && !key->subkeys().empty();
         key = key->subkeys().front().get()) {
      ++depth;
    }
    keptByteForByte = file.Serialize("win64") == text;
    file.ForgetOriginalText();
    writtenAgain = file.Serialize("win64") == text;
  });
  EXPECT_EQ(depth, kDepth);
  EXPECT_TRUE(keptByteForByte);
  EXPECT_TRUE(writtenAgain);
}

// A file keeps its changes until it is saved, so that they can be made again on a copy that another
// process saved meanwhile: the result is what one process making both sets of changes would write.
TEST(WineRegistryFile, ReplayedChangesMeetAnotherWritersChanges) {
  const std::string base = std::string(kHeader) +
                           "\n[Gone] 1700000000\n\"g\"=\"1\"\n"
                           "\n[Keep] 1700000000\n\"k\"=\"1\"\n"
                           "\n[Software\\\\App] 1700000000\n\"drop\"=\"1\"\n\"old\"=\"1\"\n";
  const std::string one(4, '\1');
  const auto ours = [&](WineRegistryFile& file) {
    ASSERT_TRUE(file.SetValue(*file.CreateKey(u"Software\\App\\Sub"), u"n", 4, one));
    ASSERT_TRUE(file.SetValue(*file.FindKey(u"software\\app"), u"old", 3, "x"));
    ASSERT_TRUE(file.DeleteValue(*file.FindKey(u"Software\\App"), u"drop"));
    ASSERT_TRUE(file.DeleteKey(*file.FindKey(u"Gone")));
  };
  const auto theirs = [&](WineRegistryFile& file) {
    ASSERT_TRUE(file.SetValue(*file.FindKey(u"Keep"), u"theirs", 4, one));
    ASSERT_TRUE(file.CreateKey(u"Other"));
  };

  WineRegistryFile mine = Load(base);
  EXPECT_TRUE(mine.changes().empty());
  ours(mine);
  ASSERT_EQ(mine.changes().size(), 5u);  // one key created, two values set, one deleted, one key deleted
  WineRegistryFile saved = Load(base);
  theirs(saved);
  EXPECT_EQ(saved.Replay(mine.changes()), 0u);

  WineRegistryFile both = Load(base);
  theirs(both);
  ours(both);
  EXPECT_EQ(saved.Serialize("win64"), both.Serialize("win64"));
  mine.MarkSaved();
  EXPECT_TRUE(mine.changes().empty());
}

// A change to a key that the other writer deleted is dropped, as writing into a deleted key fails.
TEST(WineRegistryFile, ReplayDropsChangesToKeysDeletedMeanwhile) {
  const std::string base = std::string(kHeader) + "\n[Keep] 1700000000\n\"k\"=\"1\"\n";
  WineRegistryFile mine = Load(base);
  ASSERT_TRUE(mine.SetValue(*mine.FindKey(u"Keep"), u"mine", 3, "x"));
  WineRegistryFile saved = Load(base);
  ASSERT_TRUE(saved.DeleteKey(*saved.FindKey(u"Keep")));
  EXPECT_EQ(saved.Replay(mine.changes()), 1u);
  EXPECT_EQ(saved.FindKey(u"Keep"), nullptr);
}

// A deleted tree is one change, whatever its depth, and replaying it deletes the tree another
// writer's copy holds, keys that writer added below it included.
TEST(WineRegistryFile, DeletedTreeIsOneChangeAndReplaysWhole) {
  constexpr size_t kDepth = 2000;
  std::string path = "Tree";
  for (size_t i = 0; i < kDepth; ++i) path += "\\\\k";
  const std::string base = std::string(kHeader) + "\n[" + path + "] 1700000000\n\"v\"=\"1\"\n" +
                           "\n[Keep] 1700000000\n\"k\"=\"1\"\n";
  WineRegistryFile mine = Load(base);
  ASSERT_TRUE(mine.DeleteTree(*mine.FindKey(u"Tree")));
  EXPECT_EQ(mine.FindKey(u"Tree"), nullptr);
  ASSERT_EQ(mine.changes().size(), 1u);
  EXPECT_EQ(mine.changes().front().keyPath, u"Tree");

  WineRegistryFile saved = Load(base);
  ASSERT_TRUE(saved.CreateKey(u"Tree\\Theirs"));
  EXPECT_EQ(saved.Replay(mine.changes()), 0u);
  EXPECT_EQ(saved.FindKey(u"Tree"), nullptr);
  EXPECT_NE(saved.FindKey(u"Keep"), nullptr);
}

}  // namespace
}  // namespace tessaly::host
