#pragma once

#include <string>

#include "pc/drives/medium.h"

namespace pc {

// Copies every file and subdirectory under `from_dir` of one medium into `to_dir` of another,
// in the source's listing order: the bytes, the attributes and the stamps, the directories' too.
// The volume label is the target's own and is not copied. A file of the same name in the target
// is replaced; a directory of the same name is an error. Returns an empty string, or the DOS path
// that failed and how.
std::string CopyMediumTree(Medium& from, const DosPath& from_dir, Medium& to,
                           const DosPath& to_dir);

// "disk full" and the like, for messages.
std::string_view MediumStatusText(MediumStatus status);

}  // namespace pc
