/*
 * Exercises TrkIniFile from end to end: how text is split into sections and lines under
 * IniOptions, how repeated sections are resolved, how values are read and written, and what Text()
 * and the file on disk hold afterwards. The in-memory tests pass an empty file name, so nothing
 * touches disk. The IniFileOnDisk tests run on a MachineFixture, prepare a host file under C:, and
 * let UpdateFile or the object's destruction write the content back. In every case here the
 * written text uses CR LF, whatever the input used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "support/IniFile.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The options the INI cache uses.
IniOptions CacheOptions() {
  IniOptions options;
  options.trimEquals = true;
  options.skipNoEquals = true;
  options.skipComments = true;
  return options;
}

// With an empty file name the object has no file, so the result is only what the load rules keep,
// as the writer would write it.
std::string Rewritten(std::string_view text, IniOptions options) {
  TrkIniFile ini("", options);
  ini.LoadFromText(text);
  return ini.Text();
}

TEST(IniFile, LoadingRules) {
  IniOptions none;
  // quotes adds unquoting on top of the cache options, so the last two cases differ in that flag
  // alone.
  IniOptions quotes = CacheOptions();
  quotes.unquote = true;
  struct Case {
    const char* name;
    std::string text;
    IniOptions options;
    std::string written;
  };
  // Read each expected string as lines joined by CR LF. A written section whose last line is not
  // blank gets one blank line appended; one that already ends blank gets none, which is why the
  // third case keeps exactly its own two blanks. Before the first section, key lines go while
  // comments and blanks stay. Unquoting removes only a matching pair around the value: "z' and a
  // lone " stay, "" becomes empty, and the line with an empty name keeps its quotes.
  const Case cases[] = {
      {"comments and blank lines stay where they stood, lines without = are dropped",
       "[s]\r\n; comment\r\n\r\njust text\r\na=1\r\n", CacheOptions(),
       "[s]\r\n; comment\r\n\r\na=1\r\n\r\n"},
      {"comments before the first section stay", "; top\r\n\r\nx=0\r\n[s]\r\na=1\r\n",
       CacheOptions(), "; top\r\n\r\n[s]\r\na=1\r\n\r\n"},
      {"a blank line after a section is not doubled", "[a]\r\nx=1\r\n\r\n\r\n[b]\r\ny=2\r\n",
       CacheOptions(), "[a]\r\nx=1\r\n\r\n\r\n[b]\r\ny=2\r\n\r\n"},
      {"a section of blank lines alone is not written", "[e]\r\n\r\n[s]\r\na=1", CacheOptions(),
       "[s]\r\na=1\r\n\r\n"},
      {"without the options they stay", "[s]\r\n; comment\r\njust text\r\n", none,
       "[s]\r\n; comment\r\njust text\r\n\r\n"},
      {"blanks around the first = go", "[s]\r\n  a \t= \tb = c  \r\n", CacheOptions(),
       "[s]\r\na=b = c\r\n\r\n"},
      {"blanks stay without TrimEquals", "[s]\r\na = b\r\n", none, "[s]\r\na = b\r\n\r\n"},
      {"blanks after a leading = stay", "[s]\r\n = b\r\n", CacheOptions(), "[s]\r\n= b\r\n\r\n"},
      {"lines before the first section are dropped", "a=1\r\n[s]\r\nb=2", CacheOptions(),
       "[s]\r\nb=2\r\n\r\n"},
      {"a file without sections writes nothing", "a=1\r\nb=2\r\n", CacheOptions(), ""},
      {"LF alone ends a line too", "[s]\r\nx=1\ny=2\n", CacheOptions(), "[s]\r\nx=1\r\ny=2\r\n\r\n"},
      {"an LF-only file reads line by line", "[s]\n; c\n\nx=1\n", CacheOptions(),
       "[s]\r\n; c\r\n\r\nx=1\r\n\r\n"},
      {"CR alone ends a line", "[s]\rx=1\ry=2", CacheOptions(), "[s]\r\nx=1\r\ny=2\r\n\r\n"},
      {"a final Ctrl-Z vanishes", "[s]\r\na=1\r\n\x1A", CacheOptions(), "[s]\r\na=1\r\n\r\n"},
      {"section names are not trimmed inside", "[ s ]\r\na=1", CacheOptions(),
       "[ s ]\r\na=1\r\n\r\n"},
      {"empty sections are not written", "[e]\r\n[s]\r\na=1", CacheOptions(), "[s]\r\na=1\r\n\r\n"},
      {"a lone [ is no section", "[\r\n[s]\r\na=1", none, "[s]\r\na=1\r\n\r\n"},
      {"binary bytes inside a line are kept", "[s]\r\nk=\x01\0\xFF v\r\n"s, CacheOptions(),
       "[s]\r\nk=\x01\0\xFF v\r\n\r\n"s},
      {"matching quotes go with Unquote",
       "[s]\r\na=\"x\"\r\nb='y'\r\nc=\"z'\r\nd=\"\r\ne=\"\"\r\n=\"f\"\r\n", quotes,
       "[s]\r\na=x\r\nb=y\r\nc=\"z'\r\nd=\"\r\ne=\r\n=\"f\"\r\n\r\n"},
      {"quotes stay without Unquote", "[s]\r\na=\"x\"\r\n", CacheOptions(),
       "[s]\r\na=\"x\"\r\n\r\n"},
  };
  // The case name is streamed as the failure message, so a mismatch names the rule that broke.
  for (const Case& c : cases) EXPECT_EQ(Rewritten(c.text, c.options), c.written) << c.name;
}

// Section names compare without case, so [s] and the second [S] both repeat the first [S]; [x]
// sits between them to show where a kept section ends up.
const char kDuplicates[] = "[S]\r\na=1\r\n[x]\r\nq=1\r\n[s]\r\nb=2\r\n[S]\r\nc=3\r\n";

TEST(IniFile, DuplicateSectionsKeepTheFirstWithItsOwnLines) {
  TrkIniFile ini("", CacheOptions());
  // Dropping a repeat makes the content differ from the loaded text, so the object is already
  // modified before any write.
  ini.LoadFromText(kDuplicates);
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.Text(), "[S]\r\na=1\r\n\r\n[x]\r\nq=1\r\n\r\n");
  // Key b lived only in the dropped [s], so the default comes back.
  EXPECT_EQ(ini.ReadString("s", "b", "none"), "none");
}

TEST(IniFile, DuplicateSectionHandlerDecides) {
  // The name, the earlier section's first line and the later one's, per call.
  Lines calls;
  // Returning false keeps the later section, with its own spelling and place. After the first call
  // [s] has therefore replaced [S], so the second call sees [s] with b=2 as the earlier one. The
  // name passed is the earlier section's spelling, and the output ends with [S] after [x].
  TrkIniFile keepLater(
      "", CacheOptions(),
      [&calls](const std::string& name, TSectionLines& earlier, TSectionLines& later) {
        calls.push_back(name + " " + earlier.Lines().front() + " " + later.Lines().front());
        return false;
      });
  keepLater.LoadFromText(kDuplicates);
  EXPECT_EQ(calls, (Lines{"S a=1 b=2", "s b=2 c=3"}));
  EXPECT_EQ(keepLater.Text(), "[x]\r\nq=1\r\n\r\n[S]\r\nc=3\r\n\r\n");

  // Returning true keeps the earlier section where it stood; here the later lines are appended to
  // it first, so a, b and c all end up under the first [S].
  TrkIniFile merge("", CacheOptions(),
                   [](const std::string&, TSectionLines& earlier, TSectionLines& later) {
                     later.ForEach([&earlier](const std::string& line) { earlier.Append(line); });
                     return true;
                   });
  merge.LoadFromText(kDuplicates);
  EXPECT_EQ(merge.Text(), "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n[x]\r\nq=1\r\n\r\n");
  // Section and key are both matched without case: "s" finds [S] and "C" finds c.
  EXPECT_EQ(merge.ReadString("s", "C", ""), "3");
}

TEST(IniFile, ReadingNumbersAndBools) {
  TrkIniFile ini("", CacheOptions());
  ini.LoadFromText(
      "[n]\r\ndec=12\r\nneg=-5\r\nhex=0x1F\r\nHEX=0XfF\r\nall=0xFFFFFFFF\r\nbad=abc\r\n"
      "empty=\r\nbig=2147483648\r\nbare=0x\r\nmin=-2147483648\r\nzero=0\r\ntwo=2\r\n");
  struct Case {
    const char* name;
    int32_t expected;
  };
  // Hex needs a 0x or 0X prefix and digits: 0x1F gives 31, and 0xFFFFFFFF wraps to -1 as an int32.
  // A bare 0x, a non-number, an empty value, a missing key and 2147483648 (one past INT32_MAX) all
  // give the default 77, while INT32_MIN itself is accepted.
  const Case cases[] = {{"dec", 12},     {"neg", -5},        {"hex", 31}, {"all", -1},
                        {"bad", 77},     {"empty", 77},      {"big", 77}, {"bare", 77},
                        {"missing", 77}, {"min", INT32_MIN}, {"zero", 0}, {"two", 2}};
  // Section "N" finds [n], since section lookup ignores case.
  for (const Case& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.name, 77), c.expected) << c.name;
  // "hex" and "HEX" are one name: the first line wins.
  EXPECT_EQ(ini.ReadInteger("n", "HEX", 0), 31);
  // ReadBool is false for 0 and true for any other number; "bad" gives the true passed as default
  // here, and a missing key gives its default.
  EXPECT_FALSE(ini.ReadBool("n", "zero", true));
  EXPECT_TRUE(ini.ReadBool("n", "two", false));
  EXPECT_TRUE(ini.ReadBool("n", "bad", true));
  EXPECT_FALSE(ini.ReadBool("n", "missing", false));

  // WriteInteger stores decimal text and WriteBool stores "1" for true, as the ReadString checks
  // show.
  ini.WriteInteger("n", "w", -42);
  ini.WriteBool("n", "b", true);
  EXPECT_EQ(ini.ReadString("n", "w", ""), "-42");
  EXPECT_EQ(ini.ReadString("n", "b", ""), "1");
}

TEST(IniFile, WritingMarksModifiedOnlyOnChange) {
  TrkIniFile ini("", CacheOptions());
  ini.LoadFromText("[s]\r\nKey=v\r\n");
  EXPECT_FALSE(ini.Modified());
  ini.WriteString("S", "Key", "v");  // same text: nothing to do
  EXPECT_FALSE(ini.Modified());
  ini.WriteString("S", "KEY", "v");  // the same line, spelt differently: replaced
  EXPECT_TRUE(ini.Modified());
  ini.WriteString("new", "a", "1");
  // The replaced line took the new spelling KEY, and a write to an unknown section appends that
  // section after the existing ones.
  EXPECT_EQ(ini.Text(), "[s]\r\nKEY=v\r\n\r\n[new]\r\na=1\r\n\r\n");
}

TEST(IniFile, SectionOperations) {
  TrkIniFile ini("", CacheOptions());
  ini.LoadFromText("[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");

  // ReadSection appends key names to what the list already holds, so "kept" survives.
  Lines names{"kept"};
  ini.ReadSection("A", names);
  EXPECT_EQ(names, (Lines{"kept", "x", "y"}));
  // ReadSections instead replaces the whole list with the section names as spelt in the file.
  ini.ReadSections(names);
  EXPECT_EQ(names, (Lines{"a", "b"}));

  Lines values{"y=default", "w=default"};
  // The result is the section's lines in file order, then the old entries whose names the section
  // lacks: y=default becomes y=2, and w=default moves to the end.
  ini.ReadSectionValues("a", values);
  EXPECT_EQ(values, (Lines{"x=1", "y=2", "w=default"}));
  // A missing section leaves the list as it was.
  ini.ReadSectionValues("missing", values);
  EXPECT_EQ(values, (Lines{"x=1", "y=2", "w=default"}));

  // An empty name would erase the section: such lines are skipped; a bare name gets "=".
  ini.WriteSectionValues("b", {"z=4", "=x", "", "bare"});
  // z=3 was replaced by the new z=4 line, not joined by it.
  EXPECT_EQ(ini.ReadString("b", "z", ""), "4");
  EXPECT_EQ(ini.ReadString("b", "bare", "none"), "");

  // Deleting every key empties the section: it stays listed but is not written.
  EXPECT_TRUE(ini.DeleteKey("a", "x"));
  EXPECT_TRUE(ini.DeleteKey("a", "Y"));
  EXPECT_FALSE(ini.DeleteKey("a", "y"));
  EXPECT_FALSE(ini.DeleteKey("created", "k"));  // the lookup creates the section
  ini.ReadSections(names);
  EXPECT_EQ(names, (Lines{"a", "b", "created"}));
  // The emptied [a] and the new [created] stay listed but are not written; [b] holds the replaced
  // z and the appended "bare=".
  EXPECT_EQ(ini.Text(), "[b]\r\nz=4\r\nbare=\r\n\r\n");

  Lines text{"before"};
  // GetStrings appends the text as lines without their CR LF; the section's closing blank line
  // arrives as "".
  ini.GetStrings(text);
  EXPECT_EQ(text, (Lines{"before", "[b]", "z=4", "bare=", ""}));

  // An empty name erases the section.
  ini.WriteString("B", "", "");
  // "B" matched [b] without case, so only a and created are left.
  ini.ReadSections(names);
  EXPECT_EQ(names, (Lines{"a", "created"}));
  // Erasing a section that does not exist leaves the others alone.
  ini.EraseSection("nothing");
  ini.WriteString("", "", "");  // flushes; there is no file
  // Only empty sections remain, so the text is empty.
  EXPECT_EQ(ini.Text(), "");
}

// The helpers read and write host files directly, past TrkIniFile, so the tests see the exact
// bytes on disk.
class IniFileOnDisk : public test::MachineFixture {
 protected:
  std::string HostPath(const std::string& name) const { return OnC(name); }
  void WriteHost(const std::string& name, const std::string& bytes) const {
    // ofstream creates no folders, so the parents are made first; this also lets a test put a
    // plain file where a folder should be.
    std::filesystem::create_directories(std::filesystem::path(HostPath(name)).parent_path());
    std::ofstream(HostPath(name), std::ios::binary) << bytes;
  }
  std::string ReadHost(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool HostExists(const std::string& name) const { return std::filesystem::exists(HostPath(name)); }

};

TEST_F(IniFileOnDisk, RewriteKeepsCommentsAndDropsWhatTheRulesDrop) {
  // The input has junk before [Main], a line without '=', and a second [Main]. All three vanish on
  // rewrite, the comment stays, and "name = value" loses its blanks.
  WriteHost("app.ini",
            "junk before\r\n[Main]\r\n; note\r\nname = value\r\n\r\nplain\r\n[Main]\r\nx=1\n");
  {
    TrkIniFile ini("C:\\app.ini", CacheOptions());
    ASSERT_TRUE(ini.LoadStatus().ok());
    EXPECT_EQ(ini.ReadString("main", "name", ""), "value");
    EXPECT_EQ(ini.ReadString("main", "; note", "none"), "none");
    ini.WriteString("Main", "added", "yes");
  }
  // The added key goes after the last line with content and before the section's closing blank
  // line.
  EXPECT_EQ(ReadHost("app.ini"), "[Main]\r\n; note\r\nname=value\r\nadded=yes\r\n\r\n");
}

// A file written with LF line ends keeps its entries, comments and blank lines when an entry is
// added; the rewritten file has CR LF line ends. Comments take no part in reading the sections.
TEST_F(IniFileOnDisk, AnLfFileKeepsItsContentWhenAnEntryIsAdded) {
  // The leading comment and blank line come before any section and survive because they are not
  // key lines.
  WriteHost("editor.ini", "; editor settings\n\n[Editor]\nTabSize=4\n; wrap long lines\nWrap=1\n\n[View]\nZoom=2\n");
  {
    TrkIniFile ini("C:\\editor.ini", CacheOptions());
    EXPECT_EQ(ini.ReadString("Editor", "TabSize", ""), "4");
    Lines names;
    ini.ReadSection("Editor", names);
    EXPECT_EQ(names, (Lines{"TabSize", "Wrap"}));
    Lines values;
    ini.ReadSectionValues("Editor", values);
    EXPECT_EQ(values, (Lines{"TabSize=4", "Wrap=1"}));
    ini.WriteString("Editor", "Font", "Mono");
  }
  // Font lands after Wrap, ahead of the blank line that separated [Editor] from [View], and every
  // LF becomes CR LF.
  EXPECT_EQ(ReadHost("editor.ini"),
            "; editor settings\r\n\r\n[Editor]\r\nTabSize=4\r\n; wrap long lines\r\nWrap=1\r\n"
            "Font=Mono\r\n\r\n[View]\r\nZoom=2\r\n\r\n");
}

TEST_F(IniFileOnDisk, DuplicatesAloneRewriteAWritableFile) {
  WriteHost("dup.ini", kDuplicates);
  { TrkIniFile ini("C:\\dup.ini", CacheOptions()); }
  // Dropping the repeats was enough to make the object modified, so its destruction rewrote the
  // file.
  EXPECT_EQ(ReadHost("dup.ini"), "[S]\r\na=1\r\n\r\n[x]\r\nq=1\r\n\r\n");

  WriteHost("dup.ini", kDuplicates);
  IniOptions readOnly = CacheOptions();
  // With readOnly the repeats are resolved in memory only, and the file keeps its original bytes.
  readOnly.readOnly = true;
  { TrkIniFile ini("C:\\dup.ini", readOnly); }
  EXPECT_EQ(ReadHost("dup.ini"), kDuplicates);
}

TEST_F(IniFileOnDisk, AFileThatIsOnlyReadIsNeverRewritten) {
  const std::string original = "; comment\r\n[s]\r\na = 1\r\n";
  WriteHost("read.ini", original);
  {
    TrkIniFile ini("C:\\read.ini", CacheOptions());
    EXPECT_EQ(ini.ReadString("s", "a", ""), "1");
    // Writing the same value changes nothing, so UpdateFile has nothing to write and succeeds; the
    // file keeps its "a = 1" spacing even though the loaded text was trimmed.
    ini.WriteString("s", "a", "1");
    EXPECT_TRUE(ini.UpdateFile());
  }
  EXPECT_EQ(ReadHost("read.ini"), original);

  IniOptions readOnly = CacheOptions();
  readOnly.readOnly = true;
  {
    TrkIniFile ini("C:\\read.ini", readOnly);
    ini.WriteString("s", "a", "2");  // kept in memory only
    EXPECT_EQ(ini.ReadString("s", "a", ""), "2");
    // With readOnly, UpdateFile reports success without touching the file.
    EXPECT_TRUE(ini.UpdateFile());
  }
  EXPECT_EQ(ReadHost("read.ini"), original);
}

TEST_F(IniFileOnDisk, EmptiedSectionVanishesFromTheFile) {
  WriteHost("empty.ini", "[gone]\r\nk=1\r\n[kept]\r\nj=2\r\n");
  {
    TrkIniFile ini("C:\\empty.ini", CacheOptions());
    // Deleting the only key empties [gone], and empty sections are not written, so its header
    // leaves the file.
    EXPECT_TRUE(ini.DeleteKey("gone", "k"));
  }
  EXPECT_EQ(ReadHost("empty.ini"), "[kept]\r\nj=2\r\n\r\n");
}

TEST_F(IniFileOnDisk, NewFileGoesToItsFolderOrTheWindowsFolder) {
  {
    TrkIniFile bare("fresh.ini", CacheOptions());
    // A name with no folder is placed in C:\windows.
    EXPECT_EQ(bare.FileName(), "C:\\windows\\fresh.ini");
    TrkIniFile deep("C:\\new\\deeper\\fresh.ini", CacheOptions());
    EXPECT_FALSE(HostExists("new"));  // nothing is created before a write
    bare.WriteString("s", "a", "1");
    deep.WriteString("s", "b", "2");
  }
  // Both files, and the missing folders of the deeper one, appear only when the objects are
  // destroyed.
  EXPECT_EQ(ReadHost("windows/fresh.ini"), "[s]\r\na=1\r\n\r\n");
  EXPECT_EQ(ReadHost("new/deeper/fresh.ini"), "[s]\r\nb=2\r\n\r\n");
}

// The old file stays whole until the new one is complete: a reader that opened it before the
// rewrite still sees the old bytes afterwards, so the new content went to a fresh file.
TEST_F(IniFileOnDisk, RewriteReplacesTheFileInsteadOfTruncatingIt) {
  const std::string original = "[s]\r\na=1\r\n";
  WriteHost("atomic.ini", original);
  // The reader opens the file before the rewrite and reads only after it.
  std::ifstream oldReader(HostPath("atomic.ini"), std::ios::binary);
  {
    TrkIniFile ini("C:\\atomic.ini", CacheOptions());
    ini.WriteString("s", "a", "2");
    EXPECT_TRUE(ini.UpdateFile());
    // A successful UpdateFile clears the modified flag, so destruction has nothing left to write.
    EXPECT_FALSE(ini.Modified());
  }
  const std::string seen((std::istreambuf_iterator<char>(oldReader)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, original);
  EXPECT_EQ(ReadHost("atomic.ini"), "[s]\r\na=2\r\n\r\n");
}

TEST_F(IniFileOnDisk, WriteFailureIsReportedAndTheContentStaysModified) {
  // A plain file named "blocked" stands where the folder of x.ini should be, so creating that path
  // must fail.
  WriteHost("blocked", "a file where a folder should be");
  TrkIniFile ini("C:\\blocked\\x.ini", CacheOptions());
  ini.WriteString("s", "a", "1");
  EXPECT_FALSE(ini.UpdateFile());
  // A failed write leaves the content modified, so it is not lost and can be written again.
  EXPECT_TRUE(ini.Modified());
}

// A file that cannot be opened for writing is not loaded writable, and so is never replaced by the
// little that was written into the empty object.
TEST_F(IniFileOnDisk, UnwritableFileIsReportedAndNeverOverwritten) {
  const std::string original = "[s]\r\na=1\r\n";
  WriteHost("locked.ini", original);
  // The read-only attribute makes opening for writing fail, so the writable load fails.
  ASSERT_TRUE(host::SetFileAttributes("C:\\locked.ini", host::FileAttribute::kReadOnly));
  {
    TrkIniFile ini("C:\\locked.ini", CacheOptions());
    EXPECT_FALSE(ini.LoadStatus().ok());
    EXPECT_EQ(ini.LoadStatus().message(), "Cannot open file C:\\locked.ini");
    // Nothing was loaded, so the key that exists on disk is not seen.
    EXPECT_EQ(ini.ReadString("s", "a", "none"), "none");
    ini.WriteString("s", "b", "2");
    // The failed load keeps UpdateFile from replacing the file with the one line written since.
    EXPECT_FALSE(ini.UpdateFile());
  }
  EXPECT_EQ(ReadHost("locked.ini"), original);

  IniOptions readOnly = CacheOptions();
  readOnly.readOnly = true;
  // readOnly needs only read access, so the same file loads.
  TrkIniFile reader("C:\\locked.ini", readOnly);
  EXPECT_TRUE(reader.LoadStatus().ok());
  EXPECT_EQ(reader.ReadString("s", "a", ""), "1");
}

// Junk, long lines and a missing final CR load without harm, and a rewrite is stable: what the
// rules keep survives a second load unchanged.
TEST_F(IniFileOnDisk, BadInputLoadsAndRoundTrips) {
  // A fixed seed keeps the junk the same on every run.
  std::mt19937 random(7);
  std::string junk = "[first]\r\n";
  for (int i = 0; i < 200000; ++i) {
    // Each byte is 0 to 255. Multiples of 17 become CR, and of the rest, multiples of 23, 29 and
    // 31 become '=', '[' and ']'. For example, 34 gives CR, 46 gives '=', 58 gives '[' and 62
    // gives ']', so the junk is full of line ends, keys and bracket lines.
    const int r = static_cast<int>(random() % 256);
    junk.push_back(r % 17 == 0   ? '\r'
                   : r % 23 == 0 ? '='
                   : r % 29 == 0 ? '['
                   : r % 31 == 0 ? ']'
                                 : static_cast<char>(r));
  }
  const std::string longValue(300000, 'v');
  // [last] follows the junk to check that the junk never swallows a later section; "end" has no
  // final CR.
  junk += "\r\n[last]\r\nlong=" + longValue + "\r\nend=no final CR";
  WriteHost("junk.ini", junk);

  std::string firstWrite;
  {
    TrkIniFile ini("C:\\junk.ini", CacheOptions());
    ASSERT_TRUE(ini.LoadStatus().ok());
    EXPECT_EQ(ini.ReadString("last", "long", ""), longValue);
    EXPECT_EQ(ini.ReadString("last", "end", ""), "no final CR");
    ini.WriteString("last", "touched", "1");
    firstWrite = ini.Text();
  }
  EXPECT_EQ(ReadHost("junk.ini"), firstWrite);
  TrkIniFile again("C:\\junk.ini", CacheOptions());
  // A second load finds nothing to drop or merge, so it is not modified and gives the same text:
  // the written output is stable under the load rules.
  EXPECT_FALSE(again.Modified());
  EXPECT_EQ(again.Text(), firstWrite);
}

TEST_F(IniFileOnDisk, SetFileNameWritesTheOldFileAndLoadsTheNew) {
  WriteHost("two.ini", "[t]\r\nb=2\r\n");
  // C:\one.ini does not exist yet, so the object starts empty.
  TrkIniFile ini("C:\\one.ini", CacheOptions());
  ini.WriteString("o", "a", "1");
  // SetFileName first writes the pending change to one.ini, then loads two.ini.
  EXPECT_TRUE(ini.SetFileName("C:\\two.ini").ok());
  EXPECT_EQ(ReadHost("one.ini"), "[o]\r\na=1\r\n\r\n");
  // The old content is not carried over into the new file's object.
  EXPECT_EQ(ini.ReadString("o", "a", "none"), "none");
  EXPECT_EQ(ini.ReadString("t", "b", ""), "2");
}

}  // namespace
}  // namespace tessaly
