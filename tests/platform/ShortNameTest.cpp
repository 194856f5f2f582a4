/*
 * Tests the 8.3 short-name helpers: checking whether a name already fits the form, building a
 * mangled short name from a long name and an index, and assigning short names to a whole folder
 * listing at once. The mangling test checks the shape of the result, not exact hash digits, except
 * that names differing only in case must give the same result. The assignment test requires unique
 * results compared after upper-casing, and requires each name's result to be the same whatever
 * order the listing has.
 */
#include "platform/ShortName.h"

#include <algorithm>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "platform/Codepage.h"

namespace tessaly::host {
namespace {

TEST(ShortName, ValidEightDotThreeNames) {
  // Only these rules reject a name: more than eight base characters, an extension over three, a
  // second dot, a leading dot (except "." and ".."), a trailing dot, a space, a plus sign, or an
  // empty name.
  const std::pair<const char*, bool> cases[] = {
      {"README", true},       {"readme.txt", true},  {"SETUP.EXE", true},    {"A", true},
      {"12345678.123", true}, {".", true},           {"..", true},           {"123456789", false},
      {"name.html", false},   {"a.b.c", false},      {".profile", false},    {"name.", false},
      {"my file.txt", false}, {"a+b.txt", false},    {"Program Files", false}, {"", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsValidShortName(name), valid) << name;
}

TEST(ShortName, MangledNamesFollowTheDocumentedForm) {
  // The code page is fixed first, so the upper-casing below does not depend on whatever page was
  // set before.
  ASSERT_TRUE(SetAnsiCodePage(1252));
  const std::string program = MangledShortName("Program Files", 0);
  EXPECT_EQ(program.substr(0, 5), "PROG~");
  EXPECT_EQ(program.size(), 8u);
  EXPECT_EQ(MangledShortName("program files", 0), program);  // the hash ignores case
  EXPECT_NE(MangledShortName("Program Files", 1), program);
  // Worked case: the space is dropped, leaving "AB", and tildes fill the five-character prefix;
  // the extension is cut to three upper-case letters, placed from position 8 on.
  EXPECT_EQ(MangledShortName("a b.longext", 0).substr(0, 5), "AB~~~");
  EXPECT_EQ(MangledShortName("a b.longext", 0).substr(8), ".LON");
  // The plus sign and the semicolon become underscores, and the space inside the extension "t t"
  // is dropped, giving ".TT".
  EXPECT_EQ(MangledShortName("x+y;z.t t", 0).substr(0, 5), "X_Y_~");
  EXPECT_EQ(MangledShortName("x+y;z.t t", 0).substr(8), ".TT");
  // A name that starts with a dot has an empty base, so its prefix is all tildes.
  EXPECT_EQ(MangledShortName(".htaccess", 0).substr(0, 5), "~~~~~");
  for (const char* name : {"Program Files", "a b.longext", ".htaccess"}) {
    EXPECT_TRUE(IsValidShortName(MangledShortName(name, 0))) << name;
    EXPECT_TRUE(IsMangledShortName(MangledShortName(name, 0))) << name;
  }
  EXPECT_TRUE(IsMangledShortName("prog~3jh.dll"));
  // Only the shape that MangledShortName produces counts as mangled; a long name and the
  // numeric-tail form "PRO GRA~1" shape are rejected.
  for (const char* name : {"~DF1234.tmp", "PROGRA~1", "PROG~3J9", "Program Files"}) EXPECT_FALSE(IsMangledShortName(name)) << name;
}

// Many long names that share their first characters and extension must still get distinct short
// names, independent of the order in which the folder lists them.
TEST(ShortName, AssignedNamesAreUniqueAndIndependentOfOrder) {
  // "SHORT.TXT" already fits and keeps its name; "short~1.txt" takes up a name that another entry
  // could otherwise be given.
  std::vector<std::string> names = {"SHORT.TXT", "short~1.txt"};
  for (int i = 0; i < 3000; ++i) names.push_back("Document number " + std::to_string(i) + ".text");
  const std::vector<std::string> assigned = AssignShortNames(names);
  EXPECT_EQ(assigned[0], "SHORT.TXT");
  std::set<std::string> seen;
  // Uniqueness is checked on the upper-cased form, so two results differing only in case would
  // fail here.
  for (const std::string& name : assigned) EXPECT_TRUE(seen.insert(AnsiUpper(name)).second) << name;

  std::vector<size_t> order(names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A fixed seed makes the permutation, and any failure, reproducible.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<std::string> shuffled;
  for (size_t i : order) shuffled.push_back(names[i]);
  const std::vector<std::string> again = AssignShortNames(shuffled);
  // again[k] belongs to shuffled[k], which is names[order[k]], so it must match that name's result
  // from the first run.
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(again[k], assigned[order[k]]);
}

}  // namespace
}  // namespace tessaly::host
