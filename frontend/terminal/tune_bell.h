#pragma once

#include <cstdint>

namespace frontend {

// Decides when the terminal bell rings for the PC speaker: once per tune. A tune is a run of tones
// that follow each other on the machine's clock with pauses shorter than kTuneGapUs; waiting for a
// key ends it, so the next tone starts a new tune.
class TuneBell {
 public:
  static constexpr uint64_t kTuneGapUs = 250000;

  // A tone that ended at end_us on the machine's clock and sounded for duration_us. True when the
  // bell should ring for it.
  bool OnTone(uint64_t end_us, uint64_t duration_us) {
    uint64_t start_us = end_us >= duration_us ? end_us - duration_us : 0;
    bool new_tune = !in_tune_ || start_us > last_end_us_ + kTuneGapUs;
    in_tune_ = true;
    last_end_us_ = end_us;
    return new_tune;
  }
  void OnKeyWait() { in_tune_ = false; }

 private:
  bool in_tune_ = false;
  uint64_t last_end_us_ = 0;
};

}  // namespace frontend
