#pragma once

#include <cstdint>

#include "pc/dos_error.h"
#include "pc/dosfs/dos_path.h"
#include "pc/drives/medium.h"
#include "pc/kernel/critical_error.h"

namespace pc {

// The pieces DOS's file system checks its calls with (the checks themselves are members of
// DosFileSystem, in dos_checks.cpp).

// INT 24h areas (AH bits 2-1).
inline constexpr uint8_t kAreaFat = 1;
inline constexpr uint8_t kAreaRoot = 2;
inline constexpr uint8_t kAreaData = 3;

// A disk's critical error on a drive, with retry and fail allowed.
CriticalError DiskError(uint8_t drive, bool write, uint8_t area, bool allow_ignore);

// The area of a directory's entries: the root directory, or a subdirectory's data.
inline uint8_t DirectoryArea(const DosPath& directory) {
  return directory.empty() ? kAreaRoot : kAreaData;
}

// The DOS error for a medium's answer that is not a device problem.
DosStatus FromMedium(MediumStatus status);

}  // namespace pc
