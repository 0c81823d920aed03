#pragma once

#include <cstdint>

namespace pc {

// Open-mode byte of INT 21h 3Dh: bits 0-2 access, bits 4-6 sharing, bit 7 no inheritance.
namespace open_mode {
constexpr uint8_t kRead = 0;
constexpr uint8_t kWrite = 1;
constexpr uint8_t kReadWrite = 2;
constexpr uint8_t kCompatibility = 0;
constexpr uint8_t kDenyAll = 1;
constexpr uint8_t kDenyWrite = 2;
constexpr uint8_t kDenyRead = 3;
constexpr uint8_t kDenyNone = 4;
constexpr uint8_t kNoInherit = 0x80;

constexpr uint8_t Access(uint8_t mode) {
  return mode & 0x07;
}
constexpr uint8_t Sharing(uint8_t mode) {
  return (mode >> 4) & 0x07;
}
}  // namespace open_mode

enum class ShareVerdict : uint8_t {
  kAllow,
  kDeny,      // the open fails with a sharing violation
  kCritical,  // a sharing violation through INT 24h
};

// Whether a second open of a file may go ahead while a first one is open, as SHARE decides it
// (RBIL table 01403). The access and sharing values are those of the open-mode byte; create
// counts as a compatibility-mode read/write open.
ShareVerdict CheckSharing(uint8_t first_sharing, uint8_t first_access, uint8_t second_sharing,
                          uint8_t second_access, bool file_read_only);

}  // namespace pc
