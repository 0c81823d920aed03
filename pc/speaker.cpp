#include "pc/speaker.h"

#include <string>

namespace pc {

void Speaker::WritePort(uint16_t port, uint8_t v) {
  switch (port) {
    case 0x43:
      // Only channel 2 with low byte then high byte is modelled; any command restarts the latch.
      if ((v >> 6) == 2) low_written_ = false;
      break;
    case 0x42:
      if (!low_written_) {
        latch_ = v;
        low_written_ = true;
      } else {
        if (sounding_) Stop();
        divisor_ = static_cast<uint16_t>(latch_ | (v << 8));
        low_written_ = false;
        if (Sounding()) Start();
      }
      break;
    case 0x61:
      if (sounding_ && (v & 3) != 3) Stop();
      port61_ = v;
      if (!sounding_ && Sounding()) Start();
      break;
    default:
      break;
  }
}

uint8_t Speaker::ReadPort(uint16_t port) const {
  return port == 0x61 ? port61_ : 0xFF;
}

void Speaker::Start() {
  sounding_ = true;
  started_us_ = clock_.now_us();
}

void Speaker::Stop() {
  sounding_ = false;
  uint32_t freq = (kPitHz + divisor_ / 2) / divisor_;
  Record(freq, clock_.now_us() - started_us_);
}

void Speaker::Record(uint32_t freq_hz, uint64_t duration_us) {
  Tone t{freq_hz, duration_us};
  tones_.push_back(t);
  log_.Add(t);
  if (sink_) sink_(t);
}

void Speaker::Beep() {
  constexpr uint64_t kBeepUs = 500000;
  Record(896, kBeepUs);
  wait_(kBeepUs);
}

}  // namespace pc
