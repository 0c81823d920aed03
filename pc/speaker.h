#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/clock.h"
#include "pc/events.h"

namespace pc {

// The PC speaker: PIT channel 2 (ports 42h/43h) drives it while bits 0 and 1 of port 61h are set.
// A tone is recorded when the gate closes or the frequency changes, with the time it sounded on the
// machine's clock.
class Speaker {
 public:
  static constexpr uint32_t kPitHz = 1193182;

  // wait lets time pass on the machine (the BIOS beep waits for its tone).
  Speaker(Clock& clock, EventLog& log, std::function<void(uint64_t us)> wait)
      : clock_(clock), log_(log), wait_(std::move(wait)) {}

  void WritePort(uint16_t port, uint8_t v);
  uint8_t ReadPort(uint16_t port) const;
  // The BIOS beep for a BEL written through the teletype: about 896 Hz for half a second.
  void Beep();

  const std::vector<Tone>& tones() const { return tones_; }
  // The frequency the speaker sounds now, 0 while it is silent.
  uint32_t sounding_hz() const { return sounding_ ? (kPitHz + divisor_ / 2) / divisor_ : 0; }
  void SetToneSink(std::function<void(const Tone&)> sink) { sink_ = std::move(sink); }

 private:
  bool Sounding() const { return (port61_ & 3) == 3 && divisor_ != 0; }
  void Start();
  void Stop();
  void Record(uint32_t freq_hz, uint64_t duration_us);

  Clock& clock_;
  EventLog& log_;
  std::function<void(uint64_t us)> wait_;
  uint8_t port61_ = 0;
  uint16_t divisor_ = 0;
  uint16_t latch_ = 0;
  bool low_written_ = false;
  uint64_t started_us_ = 0;
  bool sounding_ = false;
  std::vector<Tone> tones_;
  std::function<void(const Tone&)> sink_;
};

}  // namespace pc
