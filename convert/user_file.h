#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace convert {

// The user file QVUSERS.DBF: a 16-bit signed record count N, then N records of 12-byte fields.
// A record of the current format has nine fields; an earlier one has fewer. The number of
// fields per record is not stored: it follows from the file's length.
inline constexpr std::size_t kUserCountBytes = 2;
inline constexpr std::size_t kUserFieldBytes = 12;
inline constexpr int kUserFieldsPerRecord = 9;
inline constexpr std::size_t kUserRecordBytes = kUserFieldsPerRecord * kUserFieldBytes;
using UserRecord = std::array<uint8_t, kUserRecordBytes>;
using UserField = std::array<uint8_t, kUserFieldBytes>;

// Why a user file cannot be converted: the file does not describe records the conversion can
// hold, and is left as it is.
enum class UserFileProblem {
  kNone,
  kNegativeCount,    // the count's high bit is set
  kTooShort,         // fewer bytes than one field per record
  kRecordsTooLarge,  // records of more than nine fields
};

// How a file of file_length bytes with the given count is laid out. For a count of 0 there are
// no records, and fields_per_record is the current format's nine.
struct UserFileLayout {
  int fields_per_record = 0;
  UserFileProblem problem = UserFileProblem::kNone;
};
UserFileLayout UserFileLayoutFor(uint32_t file_length, int16_t count);

// A record of the current format made from an earlier record's fields (a whole number of
// fields, at most nine): they are kept as they are and the missing fields are empty, all zero.
UserRecord WidenUserRecord(std::span<const uint8_t> fields);

// A whole user file as the inspector shows it: the count, the layout and the records that the
// file holds in full, each as its fields.
struct UserFile {
  int16_t count = 0;
  UserFileLayout layout;
  std::vector<std::vector<UserField>> records;
};
// Nothing when the file is too short to hold the count.
std::optional<UserFile> ParseUserFile(std::span<const uint8_t> bytes);

}  // namespace convert
