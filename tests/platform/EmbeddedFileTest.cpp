#include "platform/EmbeddedFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

// The fixture holds a line end, a zero byte and a byte above 127, which a text conversion or a C
// string would lose.
TESSALY_EMBED(tessaly_test_embedded, TESSALY_TEST_EMBEDDED_FILE);

extern "C" {
extern const char tessaly_test_embedded_begin[];
extern const char tessaly_test_embedded_end[];
}

namespace {

constexpr std::string_view kFixture("a file kept as it is\r\n\0\xff with a zero and 0xFF\n", 46);

TEST(EmbeddedFileTest, TheFileLiesBetweenItsSymbolsByteForByte) {
  const std::string_view embedded(tessaly_test_embedded_begin,
                                  static_cast<size_t>(tessaly_test_embedded_end - tessaly_test_embedded_begin));
  EXPECT_EQ(embedded, kFixture);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(tessaly_test_embedded_begin) % 16, 0u);
}

}  // namespace
