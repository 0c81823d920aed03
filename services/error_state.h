#pragma once

// The one error state of the DOS services: ServiceError, its numbers and their texts, and the
// translations from DOS error codes, the services' internal codes and critical-error device
// codes to error numbers.

#include <cstdint>
#include <string>

#include "services/services_state.h"

namespace services {

// Error numbers, the values of ServiceError.
inline constexpr uint16_t kNoError = 0;
inline constexpr uint16_t kOutOfStringSpace = 7;
inline constexpr uint16_t kOutOfMemory = 14;
inline constexpr uint16_t kBadFileNumber = 52;
inline constexpr uint16_t kFileNotFound = 53;
inline constexpr uint16_t kDiskIsFull = 61;
inline constexpr uint16_t kInputPastEnd = 62;
inline constexpr uint16_t kBadFilename = 64;
inline constexpr uint16_t kInvalidDriveSpec = 77;
inline constexpr uint16_t kBufferTooSmall = 83;
inline constexpr uint16_t kInsufficientElements = 100;
inline constexpr uint16_t kUndefinedError = 127;

// Codes that SetErrorFromDos translates: DOS's own error codes 0-18, and the services' internal
// codes 19-32 for their own failure conditions. Codes above 33 count as 33.
inline constexpr uint16_t kCodeFileNotFound = 2;
inline constexpr uint16_t kCodePathNotFound = 3;
inline constexpr uint16_t kCodeAccessDenied = 5;
inline constexpr uint16_t kCodeInvalidDrive = 15;
inline constexpr uint16_t kCodeNoMoreFiles = 18;
inline constexpr uint16_t kCodeBadFilename = 19;
inline constexpr uint16_t kCodeFileExists = 20;
inline constexpr uint16_t kCodeDiskFull = 21;
inline constexpr uint16_t kCodeDirectoryFull = 22;
inline constexpr uint16_t kCodeInputPastEnd = 23;
inline constexpr uint16_t kCodeInvalidParameter = 26;
inline constexpr uint16_t kCodeBufferTooSmall = 27;
inline constexpr uint16_t kCodeLockingConflict = 30;
inline constexpr uint16_t kCodeSharingConflict = 31;
inline constexpr uint16_t kCodeReadOnlyConflict = 32;

// DOS's extended errors that the critical-error handler tells apart.
inline constexpr uint16_t kExtendedSharingViolation = 32;
inline constexpr uint16_t kExtendedLockViolation = 33;

// The error number for a DOS error code or internal code.
uint16_t ErrorNumberForCode(uint16_t code);
// The error number for the device error code that DOS passes to the critical-error handler.
uint16_t ErrorNumberForDeviceCode(uint16_t device_code);

// Stores the error number for a code in ServiceError; code 0 clears it.
void SetErrorFromDos(Services& s, uint16_t code);

// -1 when ServiceError is not 0, else 0.
int16_t DosFailed(const Services& s);
uint16_t DosErrorCode(const Services& s);
// Stores a number in ServiceError as it is; 0 clears it.
void SetDosError(Services& s, uint16_t number);

// The text of an error number, "Undefined error" for any number without one. The characters
// are also left in WorkBuffer.
std::string DosErrorText(Services& s, int number);

}  // namespace services
