#pragma once

#include <cstdint>

namespace pc {

// DOS's extended error codes (INT 21h 59h).
namespace dos_error {
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kArenaTrashed = 7;
constexpr uint16_t kNotEnoughMemory = 8;
constexpr uint16_t kInvalidBlock = 9;
constexpr uint16_t kBadEnvironment = 10;
constexpr uint16_t kBadFormat = 11;
constexpr uint16_t kInvalidAccess = 12;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kCurrentDirectory = 16;
constexpr uint16_t kNotSameDevice = 17;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kLockViolation = 33;
constexpr uint16_t kCannotMake = 82;
constexpr uint16_t kFailOnInt24 = 83;
// INT 24h device error code n is extended error 19 + n (write-protect 0 is 19, not ready 2
// is 21, sharing violation 0Dh is 32, invalid disk change 0Fh is 34).
constexpr uint16_t kFirstDeviceError = 19;
}  // namespace dos_error

// INT 24h device error codes (DI).
namespace device_error {
constexpr uint8_t kWriteProtect = 0x00;
constexpr uint8_t kNotReady = 0x02;
constexpr uint8_t kWriteFault = 0x0A;
constexpr uint8_t kReadFault = 0x0B;
constexpr uint8_t kGeneralFailure = 0x0C;
constexpr uint8_t kSharingViolation = 0x0D;
constexpr uint8_t kLockViolation = 0x0E;
constexpr uint8_t kInvalidDiskChange = 0x0F;
}  // namespace device_error

// The outcome of a drive or file function. `code` is the true reason, the one 59h reports;
// `returned` is what the failing step hands back to the call, before the call narrows it
// (NarrowForFunction). They differ only when the INT 24h handler answered Fail: 59h then says
// 83 while the call returns its own code for the step (3 for a path lookup, 5 for a transfer).
struct DosStatus {
  uint16_t code = 0;
  uint16_t returned = 0;

  bool ok() const { return code == 0; }
  static DosStatus Ok() { return {}; }
  static DosStatus Error(uint16_t error) { return {error, error}; }
  static DosStatus CriticalFail(uint16_t step_error) {
    return {dos_error::kFailOnInt24, step_error};
  }
  friend bool operator==(const DosStatus&, const DosStatus&) = default;
};

template <typename T>
struct DosResult {
  DosStatus status;
  T value{};

  bool ok() const { return status.ok(); }
};

// The extended error of INT 21h 59h: the code with its class, suggested action and locus.
struct ExtendedError {
  uint16_t code = 0;
  uint8_t error_class = 0;
  uint8_t action = 0;
  uint8_t locus = 0;
};

// The code with the class, action and locus MS-DOS files it under.
ExtendedError ExtendedErrorFor(uint16_t code);

// The error a function gives in AX for an internal error: MS-DOS lets each handle function
// return only the codes of its own list and gives the last code of the list for any other.
// Functions without a list return the error unchanged.
uint16_t NarrowForFunction(uint8_t ah, uint16_t error);

}  // namespace pc
