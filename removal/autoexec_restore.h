#pragma once

#include "qvcopy/shared/qvcopy_state.h"

namespace removal {

// After the erasing: with a backup C:\AUTOEXEC.QV, the restore question, and on Y the backup
// copied over C:\AUTOEXEC.BAT and then erased; without one, the WARNING box that only Enter
// closes.
void RestoreAutoexec(qvcopy::QvCopy& q);

}  // namespace removal
