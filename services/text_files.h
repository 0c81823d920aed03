#pragma once

// Text files as line arrays, and the file services they use. Each file service runs in the
// service frame; all report through ServiceError (DosFailed, DosErrorCode).

#include <cstdint>
#include <span>
#include <string_view>

#include "services/services_state.h"
#include "services/strrest.h"

namespace services {

// Kept free of both the console's free string storage and its free memory beyond what a text
// file needs.
inline constexpr uint32_t kMemoryReserve = 1280;
// Byte counts of a block transfer are 16-bit: a text file must be smaller than this.
inline constexpr uint32_t kLargestTextFile = 0xFFFF;

// Opens an existing file for reading and writing (3D02h) and stores its handle, or -1 on failure.
void OpenFile(Services& s, std::string_view name, int16_t& handle);
// Creates the file with the archive attribute, or empties an existing one, and closes it.
void CreateFile(Services& s, std::string_view name);
// Closes a handle; the standard handles 0 to 4 are refused with 52.
void CloseFile(Services& s, int16_t handle);
// The file's length, or -1 on failure; the file position is the same afterwards.
int32_t FileSize(Services& s, int16_t handle);
// Reads (writes) exactly count bytes at the start of buffer. A count of 0, above 65535 or above
// the buffer's size is refused with 83; fewer bytes read give 62, fewer written 61.
void ReadBlock(Services& s, int16_t handle, std::span<uint8_t> buffer, uint32_t count);
void WriteBlock(Services& s, int16_t handle, std::span<const uint8_t> buffer, uint32_t count);

// Reads a text file into TextBuffer and returns its number of lines (CountLines over all its
// bytes: at least as many as TakeLines delivers). Refuses an empty file (62), one that does not
// fit the free string storage or is 64 KB or larger (14), and one whose buffer does not fit the
// free memory (7), each before reading and after closing the file. After a failure the count has
// no meaning and TextBuffer holds nothing.
uint16_t LoadTextFile(Services& s, std::string_view name);
// Splits TextBuffer into elements 1 onward (BufferToLines) and releases it; 100 when the array
// holds fewer elements than the text has lines, the array then unchanged.
void TakeLines(Services& s, LineArray& lines);
// Writes elements 1 up to the last non-empty one, each followed by CR LF; an array without any
// leaves an empty file. Checks its memory need (7) before it touches the file; lines that join
// to 64 KB or more are refused with 7 as well.
void SaveTextFile(Services& s, std::string_view name, const LineArray& lines);

}  // namespace services
