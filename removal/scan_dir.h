#pragma once

#include "qvcopy/shared/qvcopy_state.h"

namespace removal {

// Depth of the root in ScanDir, the step to each level below, and the deepest depth searched:
// the root and eight levels below it.
inline constexpr int kRootDepth = 5;
inline constexpr int kDepthStep = 5;
inline constexpr int kMaxDepth = 45;

// Searches the current directory of the current drive and every plain directory below it,
// depth first, a directory before its subdirectories, and sets FoundDir to the first one that
// holds QVMAIN.EXE. Shows each path on the scanning window's line. Leaves the current
// directory wherever the last descent took it.
void ScanDir(qvcopy::QvCopy& q, int depth);

// Puts back SavedDir as the current directory of the current drive, then SavedDrive as the
// current drive.
void RestoreDrive(qvcopy::QvCopy& q);

// The whole search of SearchDrive under the scanning window: FoundDir is the first directory
// that holds QVMAIN.EXE, or empty. The current drive and the searched drive's current directory
// are the same afterwards.
void SearchForInstallation(qvcopy::QvCopy& q);

}  // namespace removal
