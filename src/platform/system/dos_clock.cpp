// The system clock and the fake clock behind the DOS date, time, tick count and pauses.
#include "platform/system/dos_clock.h"

#include <time.h>

namespace {

// Answers for date, time, ticks and pauses through whichever ClockSource is installed, the host's
// clock by default. DosNow, DosPause and MonotonicNanoseconds ask CurrentClock on each call, and
// BiosTicks works from DosNow, so one UseClock switches them all together. FakeClock does not wait
// in Sleep: it advances its own date and monotonic time.
struct HostClock : ClockSource {
  DosDateTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    DosDateTime d = LocalDateTimeOf(ts.tv_sec);
    d.Hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
    return d;
  }
  void Sleep(int milliseconds) override {
    if (milliseconds <= 0) return;
    timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal cuts nanosleep short and leaves the remaining time in ts, so the loop sleeps just
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
  int64_t MonotonicNanoseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
};

HostClock TheHostClock;
ClockSource* Installed = nullptr;

int DaysInMonth(int year, int month) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : Days[(month - 1) % 12];
}

}  // namespace

ClockSource& SystemClock() { return TheHostClock; }

// Only the pointer is kept, so the clock must outlive its use here; null goes back to the host's
// clock.
void UseClock(ClockSource* clock) { Installed = clock; }
ClockSource& CurrentClock() { return Installed ? *Installed : TheHostClock; }

uint8_t WeekdayOfDate(uint16_t year, uint8_t month, uint8_t day) {
  // Sakamoto's method.
  static const int Offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day last. 1 March 2024:
  // 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, Friday (Sunday is 0).
  int y = year - (month < 3 ? 1 : 0);
  return static_cast<uint8_t>((y + y / 4 - y / 100 + y / 400 + Offsets[(month - 1) % 12] + day) % 7);
}

DosDateTime LocalDateTimeOf(int64_t hostSeconds) {
  time_t seconds = static_cast<time_t>(hostSeconds);
  tm local{};
  localtime_r(&seconds, &local);
  DosDateTime d;
  d.Year = static_cast<uint16_t>(local.tm_year + 1900);
  d.Month = static_cast<uint8_t>(local.tm_mon + 1);
  d.Day = static_cast<uint8_t>(local.tm_mday);
  d.DayOfWeek = static_cast<uint8_t>(local.tm_wday);
  d.Hour = static_cast<uint8_t>(local.tm_hour);
  d.Minute = static_cast<uint8_t>(local.tm_min);
  // A leap second, which the host may give as 60, is held at 59.
  d.Second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  d.Hundredths = 0;
  return d;
}

void FakeClock::Advance(int milliseconds) {
  if (milliseconds > 0) Monotonic += static_cast<int64_t>(milliseconds) * 1000000;
  int64_t hs = Current.Hundredths + (static_cast<int64_t>(Current.Second) +
                                     60 * (Current.Minute + 60 * static_cast<int64_t>(Current.Hour))) * 100;
  hs += milliseconds / 10;
  int64_t day = 24LL * 3600 * 100;
  // One pass per midnight crossed. From 31 December 23:59:59.50, 1000 ms make 8640050 hundredths:
  // one day of 8640000 comes off, leaving 1 January 00:00:00.50 of the next year.
  while (hs >= day) {
    hs -= day;
    if (++Current.Day > DaysInMonth(Current.Year, Current.Month)) {
      Current.Day = 1;
      if (++Current.Month > 12) {
        Current.Month = 1;
        ++Current.Year;
      }
    }
  }
  Current.Hundredths = static_cast<uint8_t>(hs % 100);
  Current.Second = static_cast<uint8_t>(hs / 100 % 60);
  Current.Minute = static_cast<uint8_t>(hs / 6000 % 60);
  Current.Hour = static_cast<uint8_t>(hs / 360000);
  Current.DayOfWeek = WeekdayOfDate(Current.Year, Current.Month, Current.Day);
}

void FakeClock::Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  SleptMilliseconds += milliseconds;
  Advance(milliseconds);
}

DosDateTime DosNow() { return CurrentClock().Now(); }

uint32_t BiosTicks() {
  DosDateTime d = DosNow();
  // Counted from midnight, so the ticks start again at 0 each day; noon is 4320000 hundredths, or
  // 786520 ticks. The 64-bit type holds the product below, which outgrows 32 bits.
  uint64_t hundredths = d.Hundredths + 100ULL * (d.Second + 60ULL * (d.Minute + 60ULL * d.Hour));
  // The PC timer runs at 1193180 / 65536 ticks per second.
  return static_cast<uint32_t>(hundredths * 1193180ULL / (65536ULL * 100ULL));
}

void DosPause(int milliseconds) { CurrentClock().Sleep(milliseconds); }

int64_t MonotonicNanoseconds() { return CurrentClock().MonotonicNanoseconds(); }
