#include "platform/Abi.h"

#include <cstddef>

#include <gtest/gtest.h>

namespace tessaly::host {
namespace {

TESSALY_ABI_PACK_BEGIN
struct Startup {
  uint32_t recordVersion;
  char configFile[261];
  tessaly_address_t sendCommand;
  tessaly_address_t sendCommandByName;
};
TESSALY_ABI_PACK_END
TESSALY_ABI_FIRST_FIELD(Startup, recordVersion);
TESSALY_ABI_FIELD_AFTER(Startup, recordVersion, configFile, 4);
TESSALY_ABI_FIELD_AFTER(Startup, configFile, sendCommand, 265);
TESSALY_ABI_FIELD_AFTER(Startup, sendCommand, sendCommandByName, 269);
TESSALY_ABI_SIZE(Startup, 273);

int32_t TESSALY_CALL Combine(tessaly_param_t a, tessaly_param_t b) {
  return static_cast<int32_t>(a * 10 + b);
}

// On this (64-bit) build the same record keeps its order without padding, with full-size
// addresses, so a plug-in built for the host reads it field by field.
TEST(Abi, PackedRecordsFollowTheFieldsWithPointerSizedAddresses) {
  EXPECT_EQ(sizeof(Address), sizeof(void*));
  EXPECT_EQ(sizeof(Param), sizeof(void*));
  EXPECT_EQ(offsetof(Startup, sendCommand), 265u);
  EXPECT_EQ(offsetof(Startup, sendCommandByName), 265u + sizeof(void*));
  EXPECT_EQ(sizeof(Startup), 265u + 2 * sizeof(void*));
  int32_t(TESSALY_CALL * function)(tessaly_param_t, tessaly_param_t) = &Combine;
  EXPECT_EQ(function(4, 2), 42);
}

}  // namespace
}  // namespace tessaly::host
