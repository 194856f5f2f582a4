#include "support/ByteOrder.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

// Bytes with the high bit set are where a char read as signed would spill ones into the upper bytes.
constexpr uint8_t kBytes[] = {0x01, 0xFE, 0xFF, 0x80, 0x7F};
static_assert(LoadLe16(kBytes + 1) == 0xFFFE);
static_assert(LoadLe32(kBytes + 1) == 0x7F80FFFE);

TEST(ByteOrderTest, TextIsReadAndWrittenLeastSignificantByteFirst) {
  const std::string text("\x01\xFE\xFF\x80\x7F", 5);
  EXPECT_EQ(LoadLe16(text, 1), 0xFFFE);
  EXPECT_EQ(LoadLe32(text, 1), 0x7F80FFFEu);

  std::string appended = "\x01";
  AppendLe16(appended, 0xFFFE);
  AppendLe16(appended, 0x7F80);
  EXPECT_EQ(appended, text);
  appended.resize(1);
  AppendLe32(appended, 0x7F80FFFEu);
  EXPECT_EQ(appended, text);

  std::string stored(5, '\x01');
  StoreLe32(stored, 1, 0x7F80FFFEu);
  EXPECT_EQ(stored, text);
  StoreLe16(stored, 3, 0x1234);
  EXPECT_EQ(stored, std::string("\x01\xFE\xFF\x34\x12", 5));
}

TEST(ByteOrderTest, NumbersOfAnyWidthTakeAtMostEightBytes) {
  EXPECT_EQ(LoadLeUpTo64(""), 0u);
  EXPECT_EQ(LoadLeUpTo64("\xFE\xFF"), 0xFFFEu);
  EXPECT_EQ(LoadLeUpTo64("\x01\x02\x03\x04\x05\x06\x07\x88\x09"), 0x8807060504030201u);
}

}  // namespace
}  // namespace tessaly
