#include "convert/user_file.h"

#include <algorithm>

#include "convert/little_endian.h"

namespace convert {

UserFileLayout UserFileLayoutFor(uint32_t file_length, int16_t count) {
  if (count < 0) return {0, UserFileProblem::kNegativeCount};
  if (count == 0) return {kUserFieldsPerRecord, UserFileProblem::kNone};
  if (file_length < kUserCountBytes) return {0, UserFileProblem::kTooShort};
  const uint32_t record_bytes = (file_length - kUserCountBytes) / static_cast<uint32_t>(count);
  const uint32_t fields = record_bytes / kUserFieldBytes;
  if (fields == 0) return {0, UserFileProblem::kTooShort};
  if (fields > kUserFieldsPerRecord) return {0, UserFileProblem::kRecordsTooLarge};
  return {static_cast<int>(fields), UserFileProblem::kNone};
}

UserRecord WidenUserRecord(std::span<const uint8_t> fields) {
  UserRecord record{};
  const std::size_t kept =
      std::min(fields.size() / kUserFieldBytes * kUserFieldBytes, record.size());
  std::copy_n(fields.begin(), kept, record.begin());
  return record;
}

std::optional<UserFile> ParseUserFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kUserCountBytes) return std::nullopt;
  UserFile file;
  file.count = static_cast<int16_t>(ReadWord(bytes.first<kUserCountBytes>()));
  const uint32_t length = static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
  file.layout = UserFileLayoutFor(length, file.count);
  if (file.layout.problem != UserFileProblem::kNone) return file;
  const std::size_t record_bytes =
      static_cast<std::size_t>(file.layout.fields_per_record) * kUserFieldBytes;
  std::span<const uint8_t> rest = bytes.subspan(kUserCountBytes);
  for (int r = 0; r < file.count && rest.size() >= record_bytes; ++r) {
    std::vector<UserField>& fields = file.records.emplace_back();
    for (int f = 0; f < file.layout.fields_per_record; ++f) {
      std::copy_n(rest.begin(), kUserFieldBytes, fields.emplace_back().begin());
      rest = rest.subspan(kUserFieldBytes);
    }
  }
  return file;
}

}  // namespace convert
