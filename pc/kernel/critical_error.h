#pragma once

#include <cstdint>

namespace pc {

enum class CriticalAnswer : uint8_t { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };

// What DOS tells the INT 24h handler: AH's flags, AL's drive and DI's device error code.
struct CriticalError {
  uint8_t drive = 0;  // 0 = A
  uint8_t code = 0;   // 0 write-protect, 2 not ready, 0Ah write fault, 0Ch general failure...
  bool write = false;
  uint8_t area = 3;  // 0 DOS area, 1 FAT, 2 root directory, 3 data
  bool allow_ignore = false;
  bool allow_retry = true;
  bool allow_fail = true;
  bool character_device = false;
  // What 59h reports while the handler runs; 0 means the device code plus 19. A sharing or lock
  // violation passes 32 or 33 here, with code 0Ch (general failure) in DI as MS-DOS 4 does.
  uint16_t extended = 0;
};

}  // namespace pc
