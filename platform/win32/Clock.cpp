/*
 * Reads the millisecond tick counter and the local clock from Windows, copying SYSTEMTIME's fields
 * into SystemTime, and sleeps, turning kInfinite into Windows' INFINITE wait.
 */
#include "platform/Clock.h"

#include "platform/win32/WindowsApi.h"

namespace tessaly::host {

uint32_t TickCount() { return GetTickCount(); }

SystemTime LocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  SystemTime time;
  time.year = now.wYear;
  time.month = now.wMonth;
  time.dayOfWeek = now.wDayOfWeek;
  time.day = now.wDay;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.milliseconds = now.wMilliseconds;
  return time;
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds == kInfinite ? INFINITE : milliseconds); }

}  // namespace tessaly::host
