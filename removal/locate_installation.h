#pragma once

#include "qvcopy/shared/qvcopy_state.h"

namespace removal {

// The removal screen: its title rows and the main removal window, which stays open for the
// rest of the dialogue. SearchDrive starts as C.
void ShowRemovalScreen(qvcopy::QvCopy& q);

// The drive screen: edits SearchDrive until the drive passes its checks and the search finds
// QVMAIN.EXE on it (FoundDir). Esc is the cancel exit.
void ChooseDrive(qvcopy::QvCopy& q);

// The found screen: edits TargetDir, starting from FoundDir, until it names a directory on a
// hard disk that holds QVMAIN.EXE; then TargetDrive is its drive letter and TargetDir has no
// trailing backslash but a root's. Esc is the cancel exit.
void ConfirmDirectory(qvcopy::QvCopy& q);

}  // namespace removal
