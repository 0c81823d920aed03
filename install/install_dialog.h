#pragma once

#include "qvcopy/shared/qvcopy_state.h"

namespace install {

// The installation dialogue, entered from the main menu with no window open: the target
// directory, the copy, the settings or data-file update, AUTOEXEC.BAT and the hand-off to
// Bootmoat. Every way out ends QVCOPY with its return code; it never returns.
void InstallDialog(qvcopy::QvCopy& q);

}  // namespace install
