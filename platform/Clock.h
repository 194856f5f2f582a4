// The clock as the engine reads it: tick counts, the local date and time, and waiting.
#pragma once

#include <cstdint>

namespace tessaly::host {

// SYSTEMTIME: calendar fields of a moment. Months and days count from 1; the day of the week from 0
// (Sunday).
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;  // INFINITE, for Sleep

// GetTickCount: milliseconds since the host started, in 32 bits, so it wraps after 49.7 days.
// Differences taken in uint32_t arithmetic stay right across the wrap.
uint32_t TickCount();

// GetLocalTime: the current date and time in the host's time zone, with milliseconds.
SystemTime LocalTime();

// Sleep: suspends the calling thread for at least `milliseconds`; 0 yields the processor and
// kInfinite never returns.
void Sleep(uint32_t milliseconds);

}  // namespace tessaly::host
