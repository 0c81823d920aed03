#pragma once

#include <cstdint>

namespace pc {

// The machine's clock. Headless runs use a virtual clock that starts at a fixed moment and moves
// only when the machine waits, so file stamps and tone lengths are the same on every run.
class Clock {
 public:
  struct DateTime {
    int year = 1994, month = 3, day = 15;
    int hour = 9, minute = 30, second = 0;
    int hundredths = 0;
  };

  explicit Clock(bool real_time = false) : real_time_(real_time) {}

  uint64_t now_us() const { return elapsed_us_; }
  void Advance(uint64_t us) { elapsed_us_ += us; }
  bool real_time() const { return real_time_; }

  DateTime Now() const;
  // DOS directory-entry stamps: time = h*2048 + m*32 + s/2, date = (y-1980)*512 + mon*32 + d.
  uint16_t DosTime() const;
  uint16_t DosDate() const;
  // BIOS timer ticks since midnight (18.2065 a second), kept at 0040:006Ch.
  uint32_t TicksSinceMidnight() const;

  void SetStart(const DateTime& start) { start_ = start; }

 private:
  bool real_time_;
  DateTime start_;
  uint64_t elapsed_us_ = 0;
};

}  // namespace pc
