#include <gtest/gtest.h>

#include "platform/Codepage.h"
#include "support/SectionList.h"

namespace tessaly {
namespace {

using Lines = std::vector<std::string>;

TEST(IniLine, NameAndValueSplitAtTheFirstEquals) {
  EXPECT_EQ(IniLineName("a=b=c"), "a");
  EXPECT_EQ(IniLineValue("a=b=c"), "b=c");
  EXPECT_EQ(IniLineName("plain"), "plain");
  EXPECT_EQ(IniLineValue("plain"), "");
  EXPECT_EQ(IniLineName("=v"), "");
}

TEST(SectionLines, FirstLineOfANameWinsWhateverTheCase) {
  TSectionLines lines;
  lines.Append("Key=1");
  lines.Append("other=x");
  lines.Append("KEY=2");
  ASSERT_NE(lines.Find("key"), nullptr);
  EXPECT_EQ(*lines.Find("key"), "Key=1");

  // Writing changes the first line in place; the duplicate and the order stay.
  EXPECT_TRUE(lines.Write("kEy", "kEy=3"));
  EXPECT_FALSE(lines.Write("KEY", "kEy=3"));  // same text: nothing changes
  EXPECT_EQ(lines.Lines(), (Lines{"kEy=3", "other=x", "KEY=2"}));

  // Removing the first reveals the second.
  EXPECT_TRUE(lines.Remove("key"));
  EXPECT_EQ(*lines.Find("KEY"), "KEY=2");
  EXPECT_TRUE(lines.Remove("key"));
  EXPECT_EQ(lines.Find("key"), nullptr);
  EXPECT_FALSE(lines.Remove("key"));
  EXPECT_EQ(lines.Lines(), (Lines{"other=x"}));
}

TEST(SectionLines, NameWithEqualsNeverMatchesAndAppends) {
  // A line's name part ends at its first "=", so a name holding "=" is never found.
  TSectionLines lines;
  EXPECT_TRUE(lines.Write("C:\\a=b\\x.dll", "C:\\a=b\\x.dll="));
  EXPECT_TRUE(lines.Write("C:\\a=b\\y.dll", "C:\\a=b\\y.dll="));
  EXPECT_EQ(lines.Count(), 2u);
  EXPECT_EQ(*lines.Find("C:\\a"), "C:\\a=b\\x.dll=");
}

// Many removals compact the storage; the index must follow the lines it points to.
TEST(SectionLines, RemovalsKeepOrderAndIndexThroughCompaction) {
  TSectionLines lines;
  for (int i = 0; i < 1000; ++i)
    lines.Append("k" + std::to_string(i % 500) + "=" + std::to_string(i));
  const auto removeFirst = [&lines](int from) {
    for (int i = from; i < 500; i += 2) ASSERT_TRUE(lines.Remove("K" + std::to_string(i)));
  };
  removeFirst(0);
  // An even key now finds its second line, an odd key still its first.
  EXPECT_EQ(*lines.Find("k10"), "k10=510");
  EXPECT_EQ(*lines.Find("k11"), "k11=11");
  removeFirst(1);
  removeFirst(0);  // dead slots now outnumber the live ones
  EXPECT_EQ(lines.Count(), 250u);
  EXPECT_EQ(lines.Find("k10"), nullptr);
  EXPECT_EQ(*lines.Find("k11"), "k11=511");
  lines.Append("k10=new");
  EXPECT_EQ(*lines.Find("k10"), "k10=new");
  const Lines all = lines.Lines();
  ASSERT_EQ(all.size(), 251u);
  EXPECT_EQ(all[0], "k1=501");
  EXPECT_EQ(all[1], "k3=503");
  EXPECT_EQ(all.back(), "k10=new");
}

// In a double-byte code page the byte after a lead byte keeps its case, as the host compares
// names; and an index built under one code page follows a change to another.
TEST(SectionLines, DoubleByteTrailBytesKeepTheirCase) {
  const std::string lowerTrail{'\x82', 'a'};  // in code page 932: one character
  const std::string upperTrail{'\x82', 'A'};
  ASSERT_TRUE(host::SetAnsiCodePage(932));
  TSectionLines lines;
  lines.Append(lowerTrail + "=trail");
  lines.Append("key=ascii");
  EXPECT_NE(lines.Find(lowerTrail), nullptr);
  EXPECT_EQ(lines.Find(upperTrail), nullptr);
  EXPECT_NE(lines.Find("KEY"), nullptr);
  ASSERT_TRUE(host::SetAnsiCodePage(1252));
  ASSERT_NE(lines.Find(upperTrail), nullptr);  // 0x82 is a character of its own now
  EXPECT_EQ(*lines.Find(upperTrail), lowerTrail + "=trail");
}

TEST(SectionList, SearchWrapsAroundFromTheRememberedPosition) {
  TSectionList sections;
  sections.Add("A");    // 0
  sections.Add("dup");  // 1
  sections.Add("B");    // 2
  sections.Add("DUP");  // 3
  EXPECT_EQ(sections.Find("Dup", 0), 1);
  EXPECT_EQ(sections.Find("Dup", 2), 3);
  EXPECT_EQ(sections.Find("Dup", 4), 1);  // past the end: wraps
  EXPECT_EQ(sections.Find("a", 3), 0);
  EXPECT_EQ(sections.Find("missing", 0), -1);

  // A hit moves the remembered position, so the next search finds the same section again.
  EXPECT_EQ(sections.IndexOf("b"), 2);
  EXPECT_EQ(sections.IndexOf("dup"), 3);
  EXPECT_EQ(sections.IndexOf("dup"), 3);
  sections.ResetSearch();
  EXPECT_EQ(sections.IndexOf("dup"), 1);
}

// Section names compare in the locale's order, where a ligature is its letters; line names keep
// the ANSI case rules.
TEST(SectionList, SectionNamesCompareInTheLocalesOrder) {
  ASSERT_TRUE(host::SetAnsiCodePage(1252));
  TSectionList sections;
  sections.Add("Stra\xDF" "e");  // "Straße"
  sections.Add("\xC4pfel");       // "Äpfel"
  sections.Lines(0).Append("\xDF=1");
  EXPECT_EQ(sections.Find("STRASSE", 0), 0);
  EXPECT_EQ(sections.Find("\xE4PFEL", 0), 1);
  EXPECT_EQ(sections.Find("Apfel", 0), -1);  // the accent still counts
  EXPECT_EQ(sections.Lines(0).Find("ss"), nullptr);
}

TEST(SectionList, DeletionsReindexTheSections) {
  TSectionList sections;
  for (const char* name : {"a", "b", "c", "d", "e"}) sections.Add(name);
  sections.Lines(4).Append("x=1");
  sections.Delete(1);
  EXPECT_EQ(sections.Find("c", 0), 1);
  sections.DeleteMarked({true, false, true});  // a and d
  ASSERT_EQ(sections.Count(), 2);
  EXPECT_EQ(sections.Name(0), "c");
  EXPECT_EQ(sections.Find("E", 0), 1);
  EXPECT_EQ(*sections.Lines(1).Find("x"), "x=1");
  EXPECT_EQ(sections.Find("a", 0), -1);
}

}  // namespace
}  // namespace tessaly
