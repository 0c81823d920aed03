#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/data_format.h"

namespace convert {

// The log file QVLOG: a 16-bit unsigned record count, then 31-byte records. The name, date and
// time fields are plain in the earlier format and scrambled in the current one; the flag byte
// is the same in both.
inline constexpr std::size_t kLogCountBytes = 2;
inline constexpr std::size_t kLogRecordBytes = 31;
using LogRecord = std::array<uint8_t, kLogRecordBytes>;

// A text field of a record: its bytes, and the width it is scrambled to (one byte is left for
// the NUL).
struct LogField {
  std::size_t offset;
  std::size_t bytes;
  int width;
};
inline constexpr LogField kLogName = {0, 12, 11};
inline constexpr LogField kLogDate = {12, 9, 8};
inline constexpr LogField kLogTime = {21, 9, 8};
inline constexpr std::size_t kLogFlagOffset = 30;

// A record of the earlier format has a plain date "mm/dd/yy" and time "hh:mm:ss": "/" at
// record offsets 14 and 17, ":" at 23 and 26.
bool IsEarlierLogRecord(const LogRecord& record);

// Scrambles the three text fields in place; the flag is left alone.
void ScrambleLogRecord(LogRecord& record);

// The record that starts an empty log: "SuperUser", "10/01/91", "12:00:00", flag "Y",
// scrambled.
LogRecord FirstLogRecord();

// A record's fields as text: plain for the earlier format, unscrambled for the current one.
struct LogEntry {
  std::string name;
  std::string date;
  std::string time;
  uint8_t flag = 0;
};
LogEntry ReadLogEntry(const LogRecord& record, DataFormat format);

// A whole log as the inspector shows it. The format is that of the first record; an empty log
// has none. complete is false when the file ends before the count's last record.
struct LogFile {
  uint16_t count = 0;
  std::optional<DataFormat> format;
  std::vector<LogRecord> records;
  bool complete = false;
};
// Nothing when the file is too short to hold the count.
std::optional<LogFile> ParseLogFile(std::span<const uint8_t> bytes);

}  // namespace convert
