/*
 * Checks the file rules a component uses to place its packed files. SourceMatches compares a file
 * item's src pattern with a path relative to the component. SplitCabinetName splits a cabinet
 * entry name into component and relative path. TComponentFileIndex picks which of a component's
 * file items claims a path. FileTargetFor turns an item's dst and a source path into a destination
 * on the machine, refusing any that would leave the dst folder.
 */
#include "install/FileRules.h"

#include <string>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "tests/database/DatabaseFixture.h"

namespace tessaly {
namespace {

// Matching ignores case. A folder in the pattern must be the path's leading folder, so "binary" is
// not "bin". A pattern made only of wildcards spans folders, but a literal name such as "app.exe"
// matches only a path without a folder. Repeated stars act as one.
TEST(FileRulesTest, SourcesMatchRelativePathsAsTheBuilderWroteThem) {
  const struct {
    const char* src;
    const char* relative;
    bool matches;
  } kCases[] = {
      {"bin\\*.dll", "bin\\a.dll", true},
      {"bin\\*.dll", "BIN\\sub\\b.DLL", true},  // subfolders of the pattern's folder too
      {"bin\\*.dll", "binary\\a.dll", false},
      {"bin\\*.dll", "a.dll", false},
      {"*.*", "README", true},  // a name without extension is compared with its dot
      {"*", "docs\\README", true},
      {"a?c.txt", "abc.txt", true},  // "?" is one character
      {"a?c.txt", "abbc.txt", false},
      {"a**.txt", "abbc.txt", true},
      {"App.exe", "app.EXE", true},
      {"README", "readme", true},
      {"bin\\app.exe", "app.exe", false},
      {"app.exe", "bin\\app.exe", false},
  };
  for (const auto& c : kCases) {
    // Streaming the pattern and the path names the failing case, because the loop would otherwise
    // report only the line.
    EXPECT_EQ(SourceMatches(c.src, c.relative), c.matches) << c.src << " / " << c.relative;
  }
}

// The prefix is compared without case: "DATA" passes, and "Main" becomes the component.
TEST(FileRulesTest, CabinetNamesSplitIntoComponentAndPath) {
  const auto parts = SplitCabinetName("DATA\\Main\\bin\\app.exe");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->componentId, "Main");
  EXPECT_EQ(parts->relativePath, "bin\\app.exe");
  // Each name lacks one part: the data folder, the component, or a non-empty path after it. The
  // last has a wrong first folder.
  for (const char* name : {"main.pdb", "data\\", "data\\Main", "data\\Main\\", "date\\Main\\a"}) {
    EXPECT_FALSE(SplitCabinetName(name)) << name;
  }
}

// The fixture's Load merges project XML into `database`. `holding` lists the condition names the
// tests treat as true.
class FileIndexTest : public test::DatabaseWithoutMachine {};

// The list holds, in order, a removal, an external item, an item whose condition is false, one
// whose condition holds, and a plain item. Match passes over the first three even though "a.txt"
// fits them.
TEST_F(FileIndexTest, TheFirstItemInListOrderWhoseConditionHoldsWins) {
  Load(R"(<xo2project><components><component id="C"><files>
      <file src="a.txt" dst="C:\removed\a.txt" action="remove"/>
      <file src="*.txt" dst="C:\ext\*.txt" flags="external"/>
      <file src="a.txt" dst="C:\off\a.txt" condition="off"/>
      <file src="*.txt" dst="C:\first\*.txt" condition="on"/>
      <file src="a.txt" dst="C:\plain\a.txt"/>
    </files></component></components></xo2project>)");
  holding = {"on"};
  // The index is built once, yet the results below change with `holding`, so conditions are
  // evaluated at each Match call and not at construction.
  const TComponentFileIndex index(*database->Components.FindByID("C"));
  ASSERT_NE(index.Match("a.txt"), nullptr);
  // "A.TXT" finds the "*.txt" item: lookups ignore case, and an item with a true condition wins
  // over later exact names.
  EXPECT_EQ(index.Match("A.TXT")->Dst, "C:\\first\\*.txt");
  // With nothing held, the "on" item fails and the plain item is the first that remains.
  holding.clear();
  EXPECT_EQ(index.Match("a.txt")->Dst, "C:\\plain\\a.txt");
  // "b.txt" fits only the external "*.txt" and the conditional one, and neither counts now.
  EXPECT_EQ(index.Match("b.txt"), nullptr);
}

// A wildcard dst keeps the source's folders below the src pattern's own folder: "bin\\sub\\x.dll"
// under "bin\\*.*" lands in "App\\sub". A named dst renames the file, and a dst ending in a
// backslash keeps the source name. "." is kept, while any ".." that climbs above the dst folder is
// refused, even through "sub\\..\\..". A relative dst is refused, and an unknown variable such as
// %GAC% stays as written.
TEST_F(FileIndexTest, TargetsFollowDstAndNeverClimbOutOfItsFolder) {
  Load(R"(<xo2project><variables><var name="App" value="C:\Program Files\App"/></variables></xo2project>)");
  const struct {
    const char* src;
    const char* dst;
    const char* source;
    const char* target;  // empty: refused
    const char* display;
  } kCases[] = {
      {"bin\\*.*", "%App%\\*.*", "bin\\sub\\x.dll", "C:\\Program Files\\App\\sub\\x.dll", "x.dll"},
      {"app.exe", "%App%\\prog.exe", "app.exe", "C:\\Program Files\\App\\prog.exe", "prog.exe"},
      {"app.exe", "%App%\\", "app.exe", "C:\\Program Files\\App\\", "app.exe"},
      {"*.*", "%App%\\*.*", "sub\\.", "C:\\Program Files\\App\\sub\\.", "."},
      {"*.*", "%App%\\*.*", "..\\..\\evil.dll", "", ""},
      {"*.*", "%App%\\lib\\*.*", "sub\\..\\..\\x.dll", "", ""},
      {"*.*", "%App%\\*.*", "..", "", ""},
      {"a.dll", "lib\\a.dll", "a.dll", "", ""},  // not a full path
      {"a.dll", "%GAC%\\a.dll", "a.dll", "%GAC%\\a.dll", "a.dll"},
  };
  for (const auto& c : kCases) {
    // Each case uses a fresh item without a parent, carrying only Src and Dst.
    TXMLObjectPtr<TxoFile> item = TXMLObject::Create<TxoFile>(nullptr);
    item->Src = c.src;
    item->Dst = c.dst;
    // %App% is resolved through the variables that Load put into the database.
    const std::optional<FileTarget> target = FileTargetFor(database.get(), *item, c.source);
    // An empty expected target marks a case that must be refused.
    if (*c.target == '\0') {
      EXPECT_FALSE(target) << c.src << " " << c.dst << " " << c.source;
      continue;
    }
    ASSERT_TRUE(target) << c.src << " " << c.dst << " " << c.source;
    EXPECT_EQ(target->path, c.target);
    EXPECT_EQ(target->displayName, c.display);
  }
}

}  // namespace
}  // namespace tessaly
