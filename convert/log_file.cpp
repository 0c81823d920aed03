#include "convert/log_file.h"

#include <algorithm>
#include <string_view>

#include "convert/little_endian.h"
#include "convert/scrambler.h"

namespace convert {
namespace {

constexpr std::size_t kDateSlashes[] = {14, 17};
constexpr std::size_t kTimeColons[] = {23, 26};

std::span<uint8_t> FieldBytes(LogRecord& record, const LogField& field) {
  return std::span<uint8_t>(record).subspan(field.offset, field.bytes);
}

void PutText(LogRecord& record, const LogField& field, std::string_view text) {
  const std::span<uint8_t> bytes = FieldBytes(record, field);
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  std::copy_n(text.begin(), std::min(text.size(), bytes.size() - 1), bytes.begin());
}

// The field's text up to its first NUL, at most its width: what the scrambler would take.
std::string PlainText(const LogRecord& record, const LogField& field) {
  std::string text;
  for (std::size_t i = 0; i < static_cast<std::size_t>(field.width); ++i) {
    const uint8_t c = record[field.offset + i];
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

std::string UnscrambledText(const LogRecord& record, const LogField& field) {
  LogRecord copy = record;
  UnscrambleField(FieldBytes(copy, field), field.width);
  return PlainText(copy, field);
}

}  // namespace

bool IsEarlierLogRecord(const LogRecord& record) {
  return std::all_of(std::begin(kDateSlashes), std::end(kDateSlashes),
                     [&](std::size_t i) { return record[i] == '/'; }) &&
         std::all_of(std::begin(kTimeColons), std::end(kTimeColons),
                     [&](std::size_t i) { return record[i] == ':'; });
}

void ScrambleLogRecord(LogRecord& record) {
  for (const LogField& field : {kLogName, kLogDate, kLogTime}) {
    ScrambleField(FieldBytes(record, field), field.width);
  }
}

LogRecord FirstLogRecord() {
  LogRecord record{};
  PutText(record, kLogName, "SuperUser");
  PutText(record, kLogDate, "10/01/91");
  PutText(record, kLogTime, "12:00:00");
  record[kLogFlagOffset] = 'Y';
  ScrambleLogRecord(record);
  return record;
}

LogEntry ReadLogEntry(const LogRecord& record, DataFormat format) {
  const auto text = [&](const LogField& field) {
    return format == DataFormat::kCurrent ? UnscrambledText(record, field)
                                          : PlainText(record, field);
  };
  return {text(kLogName), text(kLogDate), text(kLogTime), record[kLogFlagOffset]};
}

std::optional<LogFile> ParseLogFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kLogCountBytes) return std::nullopt;
  LogFile log;
  log.count = ReadWord(bytes.first<kLogCountBytes>());
  std::span<const uint8_t> rest = bytes.subspan(kLogCountBytes);
  while (log.records.size() < log.count && rest.size() >= kLogRecordBytes) {
    LogRecord record;
    std::copy_n(rest.begin(), kLogRecordBytes, record.begin());
    log.records.push_back(record);
    rest = rest.subspan(kLogRecordBytes);
  }
  log.complete = log.records.size() == log.count;
  if (!log.records.empty()) {
    log.format =
        IsEarlierLogRecord(log.records.front()) ? DataFormat::kEarlier : DataFormat::kCurrent;
  }
  return log;
}

}  // namespace convert
