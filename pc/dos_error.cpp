#include "pc/dos_error.h"

#include <algorithm>
#include <array>

namespace pc {

namespace {

struct Narrowing {
  uint8_t ah;
  std::array<uint16_t, 7> passes;  // zero-terminated
  uint16_t fallback;
};

// MS-DOS's per-function error lists; the fallback is the last code of each list.
constexpr Narrowing kNarrowings[] = {
    {0x39, {3, 2}, 5},                   // MKDIR
    {0x3A, {16, 3, 2}, 5},               // RMDIR
    {0x3B, {2}, 3},                      // CHDIR
    {0x3C, {3, 2, 4}, 5},                // CREAT
    {0x3D, {3, 2, 12, 4, 26}, 5},        // OPEN
    {0x3E, {}, 6},                       // CLOSE
    {0x3F, {6}, 5},                      // READ
    {0x40, {6}, 5},                      // WRITE
    {0x41, {3, 2}, 5},                   // UNLINK
    {0x42, {6}, 1},                      // LSEEK
    {0x43, {3, 2, 1}, 5},                // CHMOD
    {0x47, {26}, 15},                    // CWD
    {0x48, {7}, 8},                      // ALLOC
    {0x49, {7}, 9},                      // DEALLOC
    {0x4A, {7, 9}, 8},                   // SETBLOCK
    {0x4B, {3, 1, 2, 4, 11, 10, 8}, 5},  // EXEC
    {0x4E, {3, 2}, 18},                  // FINDFIRST
    {0x4F, {}, 18},                      // FINDNEXT
    {0x56, {17, 3, 2, 16}, 5},           // RENAME
    {0x57, {6, 8, 13}, 1},               // FILE TIMES
    {0x5B, {80, 3, 2, 4}, 5},            // CREATE NEW
};

struct ErrorClass {
  uint16_t first, last;  // the codes filed so
  uint8_t error_class, action, locus;
};

// Class, suggested action and locus as MS-DOS files them; the first row that holds a code
// counts, codes in no row are class 13 (unknown), action 4 (abort), locus 1 (unknown).
constexpr ErrorClass kErrorClasses[] = {
    {1, 1, 7, 4, 1},     // invalid function: application error, abort
    {2, 3, 8, 3, 2},     // file or path not found: not found, ask the user, block device
    {4, 4, 1, 4, 1},     // too many open files: out of resource
    {5, 5, 3, 3, 2},     // access denied: authorisation
    {6, 6, 7, 4, 1},     // invalid handle
    {7, 7, 7, 5, 5},     // memory control blocks destroyed: immediate abort, memory
    {8, 8, 1, 4, 5},     // not enough memory
    {9, 9, 7, 5, 5},     // invalid memory block
    {10, 11, 9, 3, 1},   // bad environment or format: bad format
    {12, 13, 9, 4, 1},   // invalid access or data
    {15, 15, 8, 3, 2},   // invalid drive
    {16, 17, 8, 3, 2},   // current directory, not the same device
    {18, 18, 8, 3, 2},   // no more files
    {19, 19, 11, 7, 2},  // write-protected: media, retry after the user acts
    {21, 21, 5, 7, 2},   // drive not ready: hardware failure, retry after the user acts
    {20, 31, 5, 4, 2},   // the other device errors
    {32, 33, 10, 2, 2},  // sharing and lock violations: locked, retry later
    {34, 34, 11, 7, 2},  // invalid disk change
    {80, 80, 12, 3, 2},  // file exists: already exists
    {82, 82, 1, 4, 2},   // cannot make directory entry
    {83, 83, 13, 4, 1},  // fail on INT 24h
};

}  // namespace

ExtendedError ExtendedErrorFor(uint16_t code) {
  for (const ErrorClass& c : kErrorClasses)
    if (code >= c.first && code <= c.last) return {code, c.error_class, c.action, c.locus};
  return {code, 13, 4, 1};
}

uint16_t NarrowForFunction(uint8_t ah, uint16_t error) {
  if (error == 0) return 0;
  for (const Narrowing& n : kNarrowings) {
    if (n.ah != ah) continue;
    const bool passes = std::find(n.passes.begin(), n.passes.end(), error) != n.passes.end();
    return passes ? error : n.fallback;
  }
  return error;
}

}  // namespace pc
