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

// Whether a file has the name `path` that DOS's create would replace: true for a file without
// the read-only, hidden or system attribute; false when the name is free, and false with DosFailed
// for an entry a create would refuse (Read-only conflict for a read-only file, Access denied for
// the others, as RefineCreateDenied tells them) or a failing call.
bool OldFileToReplace(qvcopy::QvCopy& q, const std::string& path);

// The name an old file has while its replacement takes its name: its own with the extension
// $$O (C:\\QVMAIN\\QVKEYS.$$O for C:\\QVMAIN\\QVKEYS.DBF).
std::string AsideName(const std::string& path);

// What PutInPlace does with a file that has the name already.
enum class OldFile {
  kReplace,  // replaces it, when a create could (not read-only, hidden or system)
  kKeep,     // keeps it: the new file cannot take the name
};

// A file just made whole under `partial` (DosFailed false) takes the name `to`. A file there
// steps aside under the name with the extension $$O, the new one takes the name, the old one is
// erased; when the new one cannot take the name the old one gets it back. So whichever call
// fails, `to` names the old file or the new one, whole. When the new file was not made or
// cannot take the name, `partial` is erased and the run stops with DOS's error; an old file that
// will not be erased stops it too (the next run's copy erases it).
void PutInPlace(qvcopy::QvCopy& q, const std::string& partial, const std::string& to,
                OldFile old = OldFile::kReplace);

// The end of a failed file operation: the reason (the text of ServiceError's number) and the
// advice in the message box, then a cleared screen and return code 2.
void StopAfterFileFailure(qvcopy::QvCopy& q);

}  // namespace install
