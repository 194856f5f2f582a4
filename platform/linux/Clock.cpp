#include "platform/Clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace tessaly::host {

uint32_t TickCount() {
  timespec now {};
  // The boot clock keeps counting while the host is suspended, as the Windows tick count does.
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t milliseconds =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(milliseconds);
}

SystemTime LocalTime() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  tm fields {};
  localtime_r(&now.tv_sec, &fields);
  SystemTime time;
  time.year = static_cast<uint16_t>(fields.tm_year + 1900);
  time.month = static_cast<uint16_t>(fields.tm_mon + 1);
  time.dayOfWeek = static_cast<uint16_t>(fields.tm_wday);
  time.day = static_cast<uint16_t>(fields.tm_mday);
  time.hour = static_cast<uint16_t>(fields.tm_hour);
  time.minute = static_cast<uint16_t>(fields.tm_min);
  // A leap second (60) is reported as the last second of the minute, as Windows has no 60.
  time.second = static_cast<uint16_t>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
  time.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
  return time;
}

void Sleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == kInfinite) {
    for (;;) {
      timespec day {86400, 0};
      nanosleep(&day, nullptr);
    }
  }
  timespec remaining {static_cast<time_t>(milliseconds / 1000),
                      static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal interrupts nanosleep; the rest of the wait is still owed.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace tessaly::host
