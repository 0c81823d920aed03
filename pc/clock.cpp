#include "pc/clock.h"

#include <chrono>
#include <ctime>

namespace pc {

namespace {

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

Clock::DateTime Clock::Now() const {
  if (real_time_) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
  }
  DateTime d = start_;
  uint64_t total_cs = elapsed_us_ / 10000 + static_cast<uint64_t>(d.hundredths);
  uint64_t secs = static_cast<uint64_t>(d.hour) * 3600 + static_cast<uint64_t>(d.minute) * 60 +
                  static_cast<uint64_t>(d.second) + total_cs / 100;
  d.hundredths = static_cast<int>(total_cs % 100);
  uint64_t days = secs / 86400;
  secs %= 86400;
  d.hour = static_cast<int>(secs / 3600);
  d.minute = static_cast<int>(secs / 60 % 60);
  d.second = static_cast<int>(secs % 60);
  for (; days > 0; --days) {
    if (++d.day > DaysInMonth(d.year, d.month)) {
      d.day = 1;
      if (++d.month > 12) {
        d.month = 1;
        ++d.year;
      }
    }
  }
  return d;
}

uint16_t Clock::DosTime() const {
  DateTime d = Now();
  return static_cast<uint16_t>(d.hour * 2048 + d.minute * 32 + d.second / 2);
}

uint16_t Clock::DosDate() const {
  DateTime d = Now();
  int y = d.year < 1980 ? 0 : d.year - 1980;
  return static_cast<uint16_t>(y * 512 + d.month * 32 + d.day);
}

uint32_t Clock::TicksSinceMidnight() const {
  DateTime d = Now();
  double secs = d.hour * 3600.0 + d.minute * 60.0 + d.second + d.hundredths / 100.0;
  return static_cast<uint32_t>(secs * 1193182.0 / 65536.0);
}

}  // namespace pc
