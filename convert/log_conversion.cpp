#include <array>
#include <cstdint>

#include "convert/data_conversion.h"
#include "convert/little_endian.h"
#include "convert/log_file.h"
#include "convert/replace_file.h"

namespace convert {

ConversionResult ConvertLog(RunTimeFileCalls& files, const ConversionPaths& paths) {
  const ConversionCodes& codes = kLogCodes;
  return ReplaceThroughTemporary(files, paths.log_file, paths.log_temporary, codes,
                                 [&](uint16_t log, uint16_t temporary) -> ConversionResult {
                                   std::array<uint8_t, kLogCountBytes> count_bytes{};
                                   if (!ReadExactly(files, log, count_bytes))
                                     return codes.read_failed;
                                   const uint16_t count = ReadWord(count_bytes);
                                   if (count == 0) {
                                     if (!WriteExactly(files, temporary, WordBytes(1)))
                                       return codes.write_failed;
                                     if (!WriteExactly(files, temporary, FirstLogRecord()))
                                       return codes.write_failed;
                                     return kConverted;
                                   }
                                   LogRecord record{};
                                   if (!ReadExactly(files, log, record)) return codes.read_failed;
                                   if (!IsEarlierLogRecord(record)) return kAlreadyCurrent;
                                   if (!WriteExactly(files, temporary, count_bytes))
                                     return codes.write_failed;
                                   for (uint16_t written = 0;;) {
                                     ScrambleLogRecord(record);
                                     if (!WriteExactly(files, temporary, record))
                                       return codes.write_failed;
                                     if (++written == count) return kConverted;
                                     if (!ReadExactly(files, log, record)) return codes.read_failed;
                                   }
                                 });
}

}  // namespace convert
