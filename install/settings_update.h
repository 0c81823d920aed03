#pragma once

#include "qvcopy/shared/qvcopy_state.h"

namespace install {

// After the copy: converts the earlier installation's data files when they were put back
// (DataRestored), otherwise adapts the copied settings file to this computer; then makes
// TargetDir the current directory of its drive. A failed conversion ends QVCOPY with code 2.
void UpdateSettingsOrData(qvcopy::QvCopy& q);

}  // namespace install
