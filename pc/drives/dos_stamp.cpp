/*
 * Converts packed DOS date and time words to UTC seconds since 1970 and back. Both directions go
 * through a day count, DaysFromCivil one way and CivilFromDays the other, with the time of day
 * handled apart. Values are clamped before the calendar arithmetic, so that arithmetic sees only
 * real dates from 1980 to 2107.
 */
#include "pc/drives/dos_stamp.h"

#include <algorithm>

namespace pc {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

constexpr bool IsLeapYear(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; the caller clamps it first.
constexpr int DaysInMonth(int64_t y, int m) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

constexpr Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Undoes the March-based year: January and February get their calendar year back.
  return {yoe + era * 400 + (m <= 2), m, d};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1980, 1, 1) == 3652);

constexpr int64_t kFirstSecond = DaysFromCivil(1980, 1, 1) * kSecondsPerDay;
// 86398 is 23:59:58, the last time of day that two-second steps can express.
constexpr int64_t kLastSecond = DaysFromCivil(2107, 12, 31) * kSecondsPerDay + 86398;

}  // namespace

int64_t DosStampToUnixSeconds(DosStamp stamp) {
  const int64_t year = 1980 + (stamp.date >> 9);
  const int month = std::clamp(stamp.date >> 5 & 0x0F, 1, 12);
  // The day limit depends on the clamped month and the year, so this must follow both: February 31
  // becomes 29 in 1980 and 28 in 1981.
  const int day = std::clamp(stamp.date & 0x1F, 1, DaysInMonth(year, month));
  const int hour = std::min(stamp.time >> 11, 23);
  const int minute = std::min(stamp.time >> 5 & 0x3F, 59);
  const int second = std::min((stamp.time & 0x1F) * 2, 58);
  return DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

DosStamp UnixSecondsToDosStamp(int64_t seconds) {
  // Without the clamp, year - 1980 could be negative or overflow its 7 bits in MakeDosStamp. It
  // also keeps the division and remainder below free of negative values.
  seconds = std::clamp(seconds, kFirstSecond, kLastSecond);
  const int64_t days = seconds / kSecondsPerDay;
  const int64_t in_day = seconds % kSecondsPerDay;
  const Civil civil = CivilFromDays(days);
  return MakeDosStamp(static_cast<int>(civil.year), civil.month, civil.day,
                      static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                      static_cast<int>(in_day % 60));
}

}  // namespace pc
