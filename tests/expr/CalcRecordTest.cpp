#include "expr/CalcRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly {
namespace {

// The bytes after the record's fixed part.
std::string Texts(const CalcRecordBlock& block) {
  const char* base = reinterpret_cast<const char*>(block.Address());
  return std::string(base + sizeof(CalcFunctionRecord), block.Size() - sizeof(CalcFunctionRecord));
}

TEST(CalcRecord, HoldsTheNameAndTheArgumentsAsZeroTerminatedTexts) {
  const std::vector<std::string> arguments = {"a", "", "bc"};
  const CalcRecordBlock block(31, "Plus", &arguments);
  EXPECT_EQ(block.Record().id, 31);
  EXPECT_STREQ(block.Record().name, "Plus");
  EXPECT_EQ(Texts(block), std::string("Plus\0a\0\0bc\0\0", 12));
  // The record has no padding, so its pointers may sit unaligned: compare copies of them.
  const char* const argumentList = block.Record().arguments;
  const char* const name = block.Record().name;
  EXPECT_EQ(argumentList, name + 5);

  const CalcRecordBlock bare(32, "Now", nullptr);
  EXPECT_EQ(Texts(bare), std::string("Now\0\0", 5));  // the list is just the empty text
  EXPECT_STREQ(bare.Record().arguments, "");
}

TEST(CalcRecord, CutsTextsAtAZeroByte) {
  const std::vector<std::string> arguments = {std::string("x\0y", 3), "z"};
  const CalcRecordBlock block(1, "F", &arguments);
  const char* list = block.Record().arguments;
  EXPECT_STREQ(list, "x");
  EXPECT_STREQ(list + 2, "z");
  EXPECT_STREQ(list + 4, "");
}

}  // namespace
}  // namespace tessaly
