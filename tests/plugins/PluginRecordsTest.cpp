/*
 * Tests the helpers that hand texts and records back to a plug-in using a two-call protocol. With
 * an address of 0 a helper returns the bytes needed. With a buffer it fills the buffer and returns
 * 0. A record's texts are gathered into a RecordTexts that follows the record itself. ReturnRecord
 * then passes the buffer's base address to a builder, which turns text offsets into pointers
 * inside the same buffer.
 */
#include "plugins/PluginRecords.h"

#include <gtest/gtest.h>

#include "tessaly/plugin.h"

namespace tessaly {
namespace {

TEST(PluginRecords, TextBySizeQuery) {
  // The size query counts the terminating zero: "abc" needs 4 bytes.
  EXPECT_EQ(ReturnText("abc", 0), 4);
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(ReturnText("abc", reinterpret_cast<intptr_t>(buffer)), 0);
  EXPECT_STREQ(buffer, "abc");
  char untouched[2] = {'x', '\0'};
  // An empty text needs 0 bytes, and a buffer passed for it is not written.
  EXPECT_EQ(ReturnText("", 0), 0);
  EXPECT_EQ(ReturnText("", reinterpret_cast<intptr_t>(untouched)), 0);
  EXPECT_STREQ(untouched, "x");
  // The view holds 5 bytes, but the text stops at the zero after "ab", so 2 + 1 = 3 bytes are
  // needed.
  EXPECT_EQ(ReturnText(std::string_view("ab\0cd", 5), 0), 3) << "a text ends at its zero";
}

// The texts follow the record in field order; an absent optional text takes no room.
TEST(PluginRecords, RecordTextsLieInTheSameBufferBehindTheRecord) {
  // Text offsets start right after the record header.
  RecordTexts texts(sizeof(TessalyLanguageRecord));
  const size_t code = texts.Add("ENU");
  const size_t name = texts.Add("English");
  // An absent optional text reserves no bytes and later yields a null pointer.
  const std::optional<size_t> next = texts.AddOptional(std::nullopt);
  // "ENU" plus its zero is 4 bytes and "English" plus its zero is 8 bytes.
  EXPECT_EQ(texts.Size(), sizeof(TessalyLanguageRecord) + 4 + 8);
  std::vector<char> buffer(texts.Size(), 'x');
  const intptr_t at = reinterpret_cast<intptr_t>(buffer.data());
  // The size query returns the full size, header plus texts. The builder's result is not used in
  // this call.
  EXPECT_EQ(ReturnRecord<TessalyLanguageRecord>(texts, 0, [&](intptr_t) {
              return TessalyLanguageRecord{};
            }),
            static_cast<intptr_t>(texts.Size()));
  // The builder gets the buffer's base address, and Address turns each stored offset into a
  // pointer inside that buffer.
  EXPECT_EQ(ReturnRecord<TessalyLanguageRecord>(texts, at, [&](intptr_t base) {
              return TessalyLanguageRecord{texts.Address(base, code), texts.Address(base, name),
                                           texts.Address(base, next)};
            }),
            0);
  TessalyLanguageRecord record;
  // The record is copied out rather than cast in place, so nothing depends on the buffer's
  // alignment.
  std::memcpy(&record, buffer.data(), sizeof record);
  // The first text lies directly behind the record.
  EXPECT_EQ(record.code, buffer.data() + sizeof record);
  EXPECT_STREQ(record.code, "ENU");
  EXPECT_STREQ(record.name, "English");
  EXPECT_EQ(record.nextCode, nullptr);
}

}  // namespace
}  // namespace tessaly
