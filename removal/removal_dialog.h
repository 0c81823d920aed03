#pragma once

#include "qvcopy/shared/qvcopy_state.h"

namespace removal {

// The removal dialogue, entered from QVCOPY's main menu: locating the installation, erasing its
// files, restoring AUTOEXEC.BAT and handing over to Bootmoat's removal. It never returns.
void RemovalDialog(qvcopy::QvCopy& q);

}  // namespace removal
