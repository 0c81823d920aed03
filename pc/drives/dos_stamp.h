#pragma once

#include <cstdint>

namespace pc {

// A directory entry's date and time as DOS packs them:
// time = hour << 11 | minute << 5 | second / 2, date = (year - 1980) << 9 | month << 5 | day.
struct DosStamp {
  uint16_t date = 0;
  uint16_t time = 0;

  friend bool operator==(const DosStamp&, const DosStamp&) = default;
};

constexpr DosStamp MakeDosStamp(int year, int month, int day, int hour, int minute, int second) {
  return {static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day),
          static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2)};
}

// Host file times carry DOS stamps as UTC seconds, so a stamp reads back the same whatever the
// host's time zone. Out-of-range fields of a stamp (month 13, minute 60...) are clamped to the
// nearest valid value.
int64_t DosStampToUnixSeconds(DosStamp stamp);
// Times before 1980 or after 2107 are clamped to the ends of DOS's range; odd seconds go down.
DosStamp UnixSecondsToDosStamp(int64_t seconds);

}  // namespace pc
