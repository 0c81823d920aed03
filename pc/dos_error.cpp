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

}  // namespace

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
