#include "support/Inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace tessaly {
namespace {

std::string Deflate(const std::string& input, int level, int strategy) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  // zlib's bound leaves no room for the empty stored block that level 0 writes for empty input.
  std::string output(deflateBound(&stream, static_cast<uLong>(input.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

// Text with long repeats (overlapping matches), every byte value, and a stretch that does not
// compress, so that each encoder setting below produces matches, literals and several blocks.
std::string SampleData() {
  std::string data(70000, 'a');
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245 + 12345;
    data += static_cast<char>(state >> 24);
  }
  for (int i = 0; i < 2000; ++i) data += "the engine carries its unpacker ";
  return data;
}

TEST(InflateRaw, DecodesWhatZlibEncodes) {
  const std::string data = SampleData();
  struct Case {
    const char* name;
    int level;
    int strategy;
  };
  for (const Case& c : {Case{"stored blocks", 0, Z_DEFAULT_STRATEGY},
                        Case{"fixed codes", 9, Z_FIXED},
                        Case{"dynamic codes", 9, Z_DEFAULT_STRATEGY},
                        Case{"run-length matches", 6, Z_RLE},
                        Case{"literals only", 6, Z_HUFFMAN_ONLY}}) {
    const auto decoded = InflateRaw(Deflate(data, c.level, c.strategy), data.size());
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_TRUE(*decoded == data) << c.name;
  }
  // An empty text, as codes and as an empty stored block before any output exists.
  for (int level : {9, 0}) {
    const auto empty = InflateRaw(Deflate("", level, Z_DEFAULT_STRATEGY), 0);
    ASSERT_TRUE(empty) << level;
    EXPECT_EQ(*empty, "") << level;
  }
}

TEST(InflateRaw, RefusesDamagedOrOversizedStreams) {
  const std::string data = SampleData();
  const std::string stream = Deflate(data, 9, Z_DEFAULT_STRATEGY);
  EXPECT_FALSE(InflateRaw(stream, data.size() - 1)) << "one byte over the limit";
  EXPECT_FALSE(InflateRaw(stream.substr(0, stream.size() / 2), data.size())) << "cut in half";
  EXPECT_FALSE(InflateRaw(std::string("\x07", 1), 100)) << "block type 3";
  // A stored block whose length and its complement disagree.
  EXPECT_FALSE(InflateRaw(std::string("\x01\x05\x00\x00\x00hello", 10), 100));
  // A fixed-code block whose first symbol is a match of 3 bytes at distance 1: it reaches back
  // before the first byte.
  EXPECT_FALSE(InflateRaw(std::string("\x03\x02\x00", 3), 100));
}

}  // namespace
}  // namespace tessaly
