#include <gtest/gtest.h>

#include "support/FileVersion.h"

namespace tessaly {
namespace {

TEST(CompareVersions, Table) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.2", "1.2.0.0", 0},
      {"", "0.0.0.0", 0},
      {"1.2.3.4", "1.2.3.5", -1},
      {"2.0", "1.9.9.9", 1},
      {"1.10", "1.9", 1},           // numbers, not text
      {"1.x.3", "1.0.3", 0},        // a non-numeric part counts 0
      {"1..2", "1.2", 0},           // repeated separators make no empty part
      {"40000.0", "1.0", 1},        // parts are unsigned: no wrap into negative numbers
      {"1.0.0.65535", "1.0.1.0", -1},
      {" 3 .1", "3.1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace tessaly
