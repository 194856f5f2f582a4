#include "platform/Clock.h"

#include <ctime>

#include <gtest/gtest.h>

namespace tessaly::host {
namespace {

TEST(Clock, TickCountAdvancesWithSleep) {
  const uint32_t before = TickCount();
  Sleep(30);
  const uint32_t elapsed = TickCount() - before;  // right across a wrap, too
  // Windows' tick count advances in steps of up to 16 ms.
  EXPECT_GE(elapsed, 30u - 16u);
  EXPECT_LT(elapsed, 60000u);
}

TEST(Clock, LocalTimeMatchesTheHostsCalendar) {
  const std::time_t now = std::time(nullptr);
  const std::tm host = *std::localtime(&now);  // the C library's calendar, on each host
  const SystemTime local = LocalTime();
  if (local.day != host.tm_mday) GTEST_SKIP() << "midnight passed between the two readings";
  EXPECT_EQ(local.year, host.tm_year + 1900);
  EXPECT_EQ(local.month, host.tm_mon + 1);
  EXPECT_EQ(local.dayOfWeek, host.tm_wday);
  EXPECT_LT(local.hour, 24);
  EXPECT_LT(local.minute, 60);
  EXPECT_LT(local.second, 60);
  EXPECT_LT(local.milliseconds, 1000);
}

}  // namespace
}  // namespace tessaly::host
