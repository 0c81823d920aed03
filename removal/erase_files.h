#pragma once

#include "qvcopy/shared/qvcopy_state.h"

namespace removal {

// The erase warning in the main window: Enter goes on, Esc is the cancel exit with ErrorBeep,
// other keys beep.
void EraseWarning(qvcopy::QvCopy& q);

// Erases the FileList files and QVPASS that are in TargetDir, each announced under the
// erasing window; the directory and every other file in it stay. A file whose erase the system
// refuses is reported and listed in files_not_erased.
void EraseProductFiles(qvcopy::QvCopy& q);

// Whether every product file that was found has gone.
inline bool AllFilesErased(const qvcopy::QvCopy& q) {
  return q.files_not_erased.empty();
}

}  // namespace removal
