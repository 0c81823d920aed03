// The log decoder behind qvpc inspect: the records are the file's 31-byte slices after the
// count, as many as the count and the length allow; an earlier record whose texts the
// scrambler can hold reads the same once scrambled as the conversion does it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "convert/log_file.h"
#include "fuzz/fuzz_check.h"

namespace {

// Characters that survive scrambling: 33 to 160, without 128, which ends an unscrambled text.
bool Storable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte >= 33 && byte <= 160 && byte != 128;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::optional<convert::LogFile> log = convert::ParseLogFile(bytes);
  QV_FUZZ_CHECK(log.has_value() == (size >= convert::kLogCountBytes));
  if (!log) return 0;
  QV_FUZZ_CHECK(log->count == (data[0] | data[1] << 8));
  const size_t held = (size - convert::kLogCountBytes) / convert::kLogRecordBytes;
  QV_FUZZ_CHECK(log->records.size() == std::min<size_t>(log->count, held));
  QV_FUZZ_CHECK(log->complete == (log->records.size() == log->count));
  QV_FUZZ_CHECK(log->format.has_value() == !log->records.empty());

  for (size_t i = 0; i < log->records.size(); ++i) {
    const convert::LogRecord& record = log->records[i];
    QV_FUZZ_CHECK(std::equal(record.begin(), record.end(),
                             data + convert::kLogCountBytes + i * convert::kLogRecordBytes));
    const convert::LogEntry current = convert::ReadLogEntry(record, convert::DataFormat::kCurrent);
    const convert::LogEntry earlier = convert::ReadLogEntry(record, convert::DataFormat::kEarlier);
    QV_FUZZ_CHECK(current.flag == record[convert::kLogFlagOffset]);
    QV_FUZZ_CHECK(earlier.name.size() <= 11 && earlier.date.size() <= 8 &&
                  earlier.time.size() <= 8);
    QV_FUZZ_CHECK(current.name.size() <= 11 && current.date.size() <= 8 &&
                  current.time.size() <= 8);
    if (!convert::IsEarlierLogRecord(record)) continue;
    if (!Storable(earlier.name) || !Storable(earlier.date) || !Storable(earlier.time)) continue;
    convert::LogRecord scrambled = record;
    convert::ScrambleLogRecord(scrambled);
    const convert::LogEntry back = convert::ReadLogEntry(scrambled, convert::DataFormat::kCurrent);
    QV_FUZZ_CHECK(back.name == earlier.name && back.date == earlier.date &&
                  back.time == earlier.time && back.flag == earlier.flag);
  }
  return 0;
}
