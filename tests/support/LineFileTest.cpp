/*
 * Checks line splitting in two settings: ForEachLine and LineSplitter over text in memory, and
 * LineFile reading and writing a host file on the machine's C: drive. Every text case is split
 * both whole and one byte per Feed call, and the two results must match. That proves a line end
 * arriving across calls is treated the same as one seen at once. The LineFile tests check the
 * lines, Position, AtEnd and ReadFailed as blocks of the file are read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Machine.h"
#include "support/LineFile.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

std::vector<std::string> SplitWhole(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&lines](std::string& line) { lines.push_back(line); });
  return lines;
}

// The same bytes fed one at a time must give the same lines as fed at once.
std::vector<std::string> SplitBytewise(std::string_view text) {
  std::vector<std::string> lines;
  LineSplitter splitter;
  for (char c : text) {
    splitter.Feed(std::string_view(&c, 1), [&lines](std::string& line) { lines.push_back(line); });
  }
  std::string last;
  // Finish hands back the unfinished last line, if there is one; without it, text that lacks a
  // final line end would lose its last line.
  if (splitter.Finish(last)) lines.push_back(last);
  return lines;
}

TEST(LineSplitter, CrLfCrAndLfEachEndALine) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    Lines lines;
  };
  // CR, LF and CR LF each end one line. A final line end adds no empty line, empty input gives no
  // lines, and a lone end gives one empty line. NUL stays inside its line, and a trailing Ctrl-Z
  // is kept as a line of its own.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\nc\n", {"a", "b", "c"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"no final cr", {"no final cr"}},
      {"x\n\ny\r", {"x", "", "y"}},
      {"x\n\ry", {"x", "", "y"}},  // LF CR is two line ends
      {"\n", {""}},
      {"", {}},
      {"\r", {""}},
      {std::string("n\0l\r\x1A", 5), {std::string("n\0l", 3), "\x1A"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitWhole(c.text), c.lines) << c.text;
    // Byte by byte, a CR must wait for the next byte to learn whether an LF follows, so this
    // catches a CR LF counted as two ends.
    EXPECT_EQ(SplitBytewise(c.text), c.lines) << c.text;
  }
}

class LineFileTest : public test::MachineFixture {
 protected:
  std::string HostPath(const std::string& name) const { return OnC(name); }
  void WriteHost(const std::string& name, const std::string& bytes) const {
    // No folders are created, so names must sit directly on C:.
    std::ofstream(HostPath(name), std::ios::binary) << bytes;
  }
  std::string ReadHost(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

};

TEST_F(LineFileTest, ReadsLinesAcrossBlocksAndStopsAtTheSize) {
  // Lines longer than a read block, and a CR LF pair split by a block boundary.
  const std::string longLine(200000, 'x');
  // "last" has no line end, so it is only returned because the file ends there.
  const std::string text = "first\r\n" + longLine + "\r\n" + std::string(65534, 'y') + "\r\nlast";
  WriteHost("lines.txt", text);
  auto file = LineFile::Open("C:\\lines.txt", host::File::Access::kRead,
                             host::File::Disposition::kOpenExisting);
  ASSERT_TRUE(file);
  std::vector<std::string> lines;
  std::string line;
  while (!file->AtEnd() && file->ReadLine(line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "first");
  EXPECT_EQ(lines[1], longLine);
  EXPECT_EQ(lines[2], std::string(65534, 'y'));
  EXPECT_EQ(lines[3], "last");
  // Position counts consumed bytes, so it reaches the file size once "last" is read.
  EXPECT_EQ(file->Position(), text.size());
  EXPECT_FALSE(file->ReadFailed());
}

TEST_F(LineFileTest, PositionIsJustAfterTheLineEnd) {
  WriteHost("pos.txt", "ab\r\ncd\nef\r\n");
  auto file = LineFile::Open("C:\\pos.txt", host::File::Access::kReadWrite,
                             host::File::Disposition::kOpenExisting);
  ASSERT_TRUE(file);
  std::string line;
  ASSERT_TRUE(file->ReadLine(line));
  // "ab\r\n" is four bytes, so the next line starts at 4; after "cd\n" it is 7.
  EXPECT_EQ(file->Position(), 4u);
  ASSERT_TRUE(file->ReadLine(line));
  EXPECT_EQ(line, "cd");
  EXPECT_EQ(file->Position(), 7u);
  // Writing goes to the position, not to where the read-ahead left the host file.
  ASSERT_TRUE(file->WriteLine("XY"));
  ASSERT_TRUE(file->Truncate());
  file.reset();
  // WriteLine wrote "XY" and CR LF over "ef\r\n", Truncate ended the file at the new position, and
  // the reset closed the file before the host read.
  EXPECT_EQ(ReadHost("pos.txt"), "ab\r\ncd\nXY\r\n");
}

// A CR that ends a read block and the LF that starts the next are one line end.
TEST_F(LineFileTest, CrLfSplitByABlockIsOneLineEnd) {
  // 65535 bytes put the CR at the 65536th byte and the LF right after it.
  const std::string first(65535, 'a');
  WriteHost("split.txt", first + "\r\nb\r\n");
  auto file = LineFile::Open("C:\\split.txt", host::File::Access::kRead,
                             host::File::Disposition::kOpenExisting);
  ASSERT_TRUE(file);
  std::vector<std::string> lines;
  std::string line;
  while (!file->AtEnd() && file->ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{first, "b"}));
  EXPECT_TRUE(file->AtEnd());
  EXPECT_FALSE(file->ReadFailed());
}

TEST_F(LineFileTest, MissingFileDoesNotOpenForReading) {
  // With kOpenExisting, Open gives nothing for a missing file.
  EXPECT_FALSE(LineFile::Open("C:\\missing.txt", host::File::Access::kRead,
                              host::File::Disposition::kOpenExisting));
}

}  // namespace
}  // namespace tessaly
