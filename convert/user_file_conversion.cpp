#include <array>
#include <cstdint>
#include <vector>

#include "convert/data_conversion.h"
#include "convert/little_endian.h"
#include "convert/replace_file.h"
#include "convert/user_file.h"

namespace convert {

ConversionResult ConvertUserFile(RunTimeFileCalls& files, const ConversionPaths& paths) {
  const ConversionCodes& codes = kUserFileCodes;
  return ReplaceThroughTemporary(
      files, paths.user_file, paths.user_temporary, codes,
      [&](uint16_t users, uint16_t temporary) -> ConversionResult {
        uint32_t length_bytes = 0;
        if (files.Length(users, length_bytes) != 0) return codes.read_failed;
        std::array<uint8_t, kUserCountBytes> count_bytes{};
        if (!ReadExactly(files, users, count_bytes)) return codes.read_failed;
        const auto count = static_cast<int16_t>(ReadWord(count_bytes));
        const UserFileLayout layout = UserFileLayoutFor(length_bytes, count);
        if (layout.problem != UserFileProblem::kNone) return codes.read_failed;
        if (!WriteExactly(files, temporary, count_bytes)) return codes.write_failed;
        std::vector<uint8_t> fields(static_cast<std::size_t>(layout.fields_per_record) *
                                    kUserFieldBytes);
        for (int16_t r = 0; r < count; ++r) {
          if (!ReadExactly(files, users, fields)) return codes.read_failed;
          if (!WriteExactly(files, temporary, WidenUserRecord(fields))) return codes.write_failed;
        }
        return kConverted;
      });
}

}  // namespace convert
