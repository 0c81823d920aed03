#pragma once

#include <cstdint>

namespace pc {

// The processor's interrupt flag as CLI and STI leave it, with how often each ran.
struct InterruptFlag {
  bool enabled = true;
  uint64_t cli_count = 0;
  uint64_t sti_count = 0;
};

}  // namespace pc
