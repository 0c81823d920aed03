#pragma once

#include "install/qvcopy_state.h"

namespace install {

// Start-up of QVCOPY: the LauncherSwitch check, the main screen and the main menu, which leads
// to the installation or the removal dialogue and never comes back.
void StartUp(qvcopy::QvCopy& q);

}  // namespace install
