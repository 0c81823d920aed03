#pragma once

#include <string>

#include "qvcopy/shared/qvcopy_state.h"

namespace install {

// Waits for one key into LastKey; Esc ends QVCOPY with "ESC EXIT" and return code 2.
void WaitKeyOrQuit(qvcopy::QvCopy& q);

// The source-drive screen, the insert-disk prompt and the copy of the nine files into
// TargetDir, with the earlier installation's data files kept unless OverwriteData is set.
// Sets DataRestored. A failed copy ends QVCOPY with return code 2.
void CopyProgramFiles(qvcopy::QvCopy& q);

// The saved copies of the data files, once the files put back from them have been brought up to
// date: erased; one that cannot be erased (or searched for) stops the run.
void EraseSavedCopies(qvcopy::QvCopy& q);

// A file just made whole under `partial` (DosFailed false) takes the name `to` in place of the
// file there. When it was not made, or cannot take the name, `partial` is erased and the run
// stops with DOS's error: nothing half-made is left under `to`.
void PutInPlace(qvcopy::QvCopy& q, const std::string& partial, const std::string& to);

// The end of a failed file operation: the reason (the text of ServiceError's number) and the
// advice in the message box, then a cleared screen and return code 2.
void StopAfterFileFailure(qvcopy::QvCopy& q);

}  // namespace install
