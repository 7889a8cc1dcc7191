// The DOS clock and pauses, behind one small interface so that tests run on a fake clock.
//
// Everything in the program that reads the date, the time or the BIOS tick count, or waits, goes
// through the functions at the bottom of this file; they ask the clock installed with UseClock().
// The fake clock never sleeps: a pause moves its time forward, so a 30-second wait takes no time.
#pragma once

#include <cstdint>

struct DosDateTime {
  uint16_t Year = 1980;   // four digits
  uint8_t Month = 1;      // 1..12
  uint8_t Day = 1;        // 1..31
  uint8_t DayOfWeek = 2;  // 0 = Sunday
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Second = 0;
  uint8_t Hundredths = 0;
};

struct ClockSource {
  virtual ~ClockSource() = default;
  virtual DosDateTime Now() = 0;
  virtual void Sleep(int milliseconds) = 0;
  // Nanoseconds of a clock that only moves forward (not with the time of day, not at midnight);
  // for measuring how long something took.
  virtual int64_t MonotonicNanoseconds() = 0;
};

// The host's local time and its monotonic clock; Sleep really sleeps.
ClockSource& SystemClock();

// A settable clock for tests; Sleep and Advance move both its time of day and its monotonic clock.
struct FakeClock : ClockSource {
  DosDateTime Current;
  int SleptMilliseconds = 0;  // total of all Sleep calls
  int64_t Monotonic = 0;      // nanoseconds
  DosDateTime Now() override { return Current; }
  void Sleep(int milliseconds) override;
  int64_t MonotonicNanoseconds() override { return Monotonic; }
  void Advance(int milliseconds);
};

// Installs the clock used by everything below; nullptr returns to the system clock.
void UseClock(ClockSource* clock);
ClockSource& CurrentClock();

DosDateTime DosNow();
// BIOS timer ticks since midnight, 1193180 / 65536 (about 18.2) per second; 0 at midnight.
uint32_t BiosTicks();
void DosPause(int milliseconds);
// The installed clock's monotonic reading, in nanoseconds.
int64_t MonotonicNanoseconds();
// Day of week (0 = Sunday) of a Gregorian date.
uint8_t WeekdayOfDate(uint16_t year, uint8_t month, uint8_t day);
// Local date and time of a host time stamp (seconds since 1970), hundredths 0; a leap second
// reads as second 59.
DosDateTime LocalDateTimeOf(int64_t hostSeconds);
