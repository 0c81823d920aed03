#pragma once

// Drive and disk services. A drive argument counts by its first character only, so a whole path
// may be passed. Upper-casing is one-sided: any code of 97 or more is lowered by 32.

#include <cstdint>
#include <string>
#include <string_view>

#include "services/services_state.h"

namespace services {

// DOS's number for a drive whose data is read (36h, 47h): 1 for "A" or "a", 0 (the current
// drive) for an empty string.
uint8_t DataDriveNumber(std::string_view drive);
// DOS's number for selecting a drive (0Eh): 0 for "A" or "a". Not for an empty string.
uint8_t SelectDriveNumber(std::string_view drive);

// These three touch no disk and run no frame; they clear ServiceError when they start.
// The character code of the current drive's letter (65 for A).
int16_t CurrentDrive(Services& s);
// -1 when DOS accepts the letter as a drive (an empty floppy drive too), else 0. The current
// drive is the same afterwards.
int16_t DriveValid(Services& s, std::string_view drive);
// Makes the drive current: 82 for an empty string, 77 when DOS does not take it.
void ChangeDrive(Services& s, std::string_view drive);

// The drive's current directory beginning with a backslash ("\" for the root); empty on failure.
std::string CurrentDirectory(Services& s, std::string_view drive);
// -1 when DOS reports the drive's current directory, else 0.
int16_t DriveReady(Services& s, std::string_view drive);
// Free and total bytes; 0 on failure (77 for a drive DOS does not know).
uint32_t DiskFree(Services& s, std::string_view drive);
uint32_t DiskSize(Services& s, std::string_view drive);
// -1 when a scratch file can be created, closed and deleted in the drive's current directory.
// The scratch file takes a name that no file there has, so nothing of the user's is touched; a
// LIKE-WOW.MAN that DOS's create would refuse (read-only: 87, hidden or system: 75) is the
// failure that create meets; a scratch file that cannot be deleted is a failure with the
// delete's number.
int16_t DriveWritable(Services& s, std::string_view drive);

}  // namespace services
