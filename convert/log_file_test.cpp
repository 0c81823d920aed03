#include "convert/log_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/scrambler.h"

namespace convert {
namespace {

LogRecord PlainRecord(std::string_view name, std::string_view date, std::string_view time,
                      char flag) {
  LogRecord record{};
  std::copy(name.begin(), name.end(), record.begin());
  std::copy(date.begin(), date.end(), record.begin() + 12);
  std::copy(time.begin(), time.end(), record.begin() + 21);
  record[30] = static_cast<uint8_t>(flag);
  return record;
}

// The record layout of the current format: each field scrambled to its width, then a NUL.
LogRecord ScrambledRecord(std::string_view name, std::string_view date, std::string_view time,
                          char flag) {
  LogRecord record{};
  const auto put = [&](std::size_t offset, std::string_view text, int width) {
    const std::string field = Scramble(text, width);
    std::copy(field.begin(), field.end(), record.begin() + static_cast<long>(offset));
  };
  put(0, name, 11);
  put(12, date, 8);
  put(21, time, 8);
  record[30] = static_cast<uint8_t>(flag);
  return record;
}

TEST(LogRecordTest, EarlierFormatNeedsAllFourSeparators) {
  const LogRecord plain = PlainRecord("ANNA", "03/14/90", "08:15:00", 'N');
  EXPECT_TRUE(IsEarlierLogRecord(plain));
  for (const std::size_t offset : {14u, 17u, 23u, 26u}) {
    LogRecord changed = plain;
    changed[offset] = '-';
    EXPECT_FALSE(IsEarlierLogRecord(changed)) << "offset " << offset;
  }
  EXPECT_FALSE(IsEarlierLogRecord(ScrambledRecord("ANNA", "03/14/90", "08:15:00", 'N')));
}

TEST(LogRecordTest, ScramblingReplacesTheThreeFieldsAndKeepsTheFlag) {
  LogRecord record = PlainRecord("ANNA", "03/14/90", "08:15:00", 'N');
  record[5] = 'x';  // behind the name's NUL: not part of the text
  ScrambleLogRecord(record);
  EXPECT_EQ(record, ScrambledRecord("ANNA", "03/14/90", "08:15:00", 'N'));
  const LogEntry entry = ReadLogEntry(record, DataFormat::kCurrent);
  EXPECT_EQ(entry.name, "ANNA");
  EXPECT_EQ(entry.date, "03/14/90");
  EXPECT_EQ(entry.time, "08:15:00");
  EXPECT_EQ(entry.flag, 'N');
}

TEST(LogRecordTest, FieldsWithoutNulAreCutToTheirWidth) {
  LogRecord record{};
  record.fill('A');
  record[14] = record[17] = '/';
  record[23] = record[26] = ':';
  ScrambleLogRecord(record);
  EXPECT_EQ(record, ScrambledRecord("AAAAAAAAAAA", "AA/AA/AA", "AA:AA:AA", 'A'));
  EXPECT_EQ(ReadLogEntry(record, DataFormat::kCurrent).name, "AAAAAAAAAAA");
}

TEST(LogRecordTest, FirstRecordIsTheScrambledSuperUser) {
  EXPECT_EQ(FirstLogRecord(), ScrambledRecord("SuperUser", "10/01/91", "12:00:00", 'Y'));
}

TEST(LogFileTest, ParsesCountRecordsAndFormat) {
  std::vector<uint8_t> bytes = {3, 0};
  for (const LogRecord& r : {PlainRecord("A", "01/02/90", "10:00:00", 'Y'),
                             PlainRecord("B", "01/03/90", "11:00:00", 'N')}) {
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  const std::optional<LogFile> log = ParseLogFile(bytes);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->count, 3);
  EXPECT_EQ(log->format, DataFormat::kEarlier);
  EXPECT_EQ(log->records.size(), 2u);
  EXPECT_FALSE(log->complete);
  EXPECT_EQ(ReadLogEntry(log->records[1], DataFormat::kEarlier).name, "B");

  const std::optional<LogFile> empty = ParseLogFile(std::vector<uint8_t>{0, 0, 9, 9});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->format);
  EXPECT_TRUE(empty->complete);
  EXPECT_FALSE(ParseLogFile(std::vector<uint8_t>{1}));
}

}  // namespace
}  // namespace convert
