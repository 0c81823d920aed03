#pragma once

#include <cstdint>

#include "qvcopy/shared/qvcopy_state.h"

namespace removal {

// The return code that asks the launcher to remove Bootmoat from a drive: 192 + n, n = 1 for A.
constexpr uint8_t RemoveBootmoatCode(char drive_letter) {
  return static_cast<uint8_t>(((drive_letter - 64) | 0xC0) & 0xFF);
}

// The end of the removal: without C:\BMDRVR.SYS a closing note and return code 2; otherwise the
// Bootmoat and insert-disk screens, ending with RemoveBootmoatCode(TargetDrive) once BMOAT.EXE
// is on SourceDrive, or with the not-removed notes and code 2 on Esc. It never returns.
void HandOffToBootmoat(qvcopy::QvCopy& q);

}  // namespace removal
