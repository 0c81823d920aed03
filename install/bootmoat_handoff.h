#pragma once

#include <cstdint>

#include "qvcopy/shared/qvcopy_state.h"

namespace install {

// The return code that asks the launcher to install Bootmoat on a drive: 128 + its number.
uint8_t BootmoatInstallCode(char drive);

// Explains Bootmoat, asks for its disk and ends QVCOPY with the hand-off code for TargetDrive;
// when the user declines, ends with the notice and return code 2 on the target drive.
void HandOffToBootmoat(qvcopy::QvCopy& q);

}  // namespace install
