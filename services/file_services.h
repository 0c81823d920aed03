#pragma once

// File and directory services. Each runs in the service frame, clears ServiceError when it
// starts and leaves the reason of a failure there; names are 1 to 64 characters.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "services/services_state.h"

namespace services {

inline constexpr size_t kDirNameField = 12;

// -1 when at least one file (read-only, hidden, system or archive; no directory) matches the
// name, which may hold wildcards; else 0. No match is no failure; a search the drive refuses is
// one, even where DOS gives it as "no more files" (the extended error tells).
int16_t FileExists(Services& s, std::string_view name);
// The size of the file that the last search found (FindRecord).
uint32_t FoundFileSize(const Services& s);
// The number of files that match, as FileExists counts them; 0 on failure.
int16_t FileCount(Services& s, std::string_view name);
// The number of matching directories that carry no attribute but the directory bit and whose
// names do not begin with a dot; 0 on failure. No match is no failure.
int16_t DirCount(Services& s, std::string_view pattern);
// Writes the names of the directories that DirCount counts, in DOS's order, into the fields:
// each field becomes the name padded with blanks to 12 characters. Stops when the fields are
// all used. Finding none is a failure (53); fields written before a failure stay.
void ReadDirNames(Services& s, std::string_view pattern, std::span<std::string> fields);

void MakeDirectory(Services& s, std::string_view path);
void ChangeDirectory(Services& s, std::string_view path);
// Gives a file a new name (56h), in the same directory or another one of its drive. DOS refuses
// a new name that is already in use (75): a file is never replaced by a rename.
void RenameFile(Services& s, std::string_view from, std::string_view to);

// The attributes of a file or directory (43h): -1 when DOS finds no such file (2), which is no
// failure, and -1 after a failure (ServiceError). It answers for hidden and system files too.
int16_t FileAttributes(Services& s, std::string_view name);

// FileExists for one name, where a search that finds nothing is checked by the name's
// attributes before the file is taken for absent (a search can answer "no such file" for a file
// that is there): -1 when the search finds the file or DOS gives attributes that are a file's.
// 0 on failure.
int16_t FileFound(Services& s, std::string_view name);

// What CopyFile's status tells about a failure.
inline constexpr int16_t kCopyBufferStage = 0;       // the buffer is too small
inline constexpr int16_t kCopySourceStage = 1;       // the source
inline constexpr int16_t kCopyDestinationStage = 2;  // the destination or the copying; success
inline constexpr int16_t kCopyShortWriteStage = 3;   // partial destination left after a short write

// Copies source to destination (created or emptied, without attributes) in chunks of the
// buffer's whole length, and gives the destination the source's date and time. The buffer also
// carries the names for DOS, so it must be longer than 64 bytes (else 83). A short write
// deletes the partial destination (61); a critical error while copying leaves it closed. The
// source is open deny-write, so DOS refuses a destination that is the source itself (86).
void CopyFile(Services& s, std::string_view source, std::string_view destination,
              std::string& buffer, int16_t& status);

}  // namespace services
