#include "platform/ProgramResource.h"

#include <gtest/gtest.h>

#include <string_view>

// The test program carries two resources (cmake/TessalyWindows.cmake): a text as "UNPACK" (RCDATA)
// and the engine's icon as "MAINICON".
namespace tessaly::host {
namespace {

constexpr uint32_t kRcData = 10;
constexpr uint32_t kGroupIcon = 14;

TEST(ProgramResource, FindsTheCarriedBytesByNameAndType) {
  const std::string_view expected = "the bytes of a resource, kept as they are\r\n";
  for (const char* name : {"UNPACK", "unpack"}) {
    const auto bytes = FindProgramResource(name, kRcData);
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(*bytes, expected) << name;
  }
  const auto icon = FindProgramResource("MAINICON", kGroupIcon);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->size() % 14, 6u);  // an icon directory: a 6-byte header, 14 bytes per image
  EXPECT_FALSE(FindProgramResource("UNPACK", kGroupIcon));
  EXPECT_FALSE(FindProgramResource("DLG_PRESETUP", kRcData));
}

}  // namespace
}  // namespace tessaly::host
