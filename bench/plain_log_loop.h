#pragma once

// The plain loop the update's conversion is measured against: what a C++ program without DOS
// beneath it does for the same log, with one host call for each record read and each written.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "convert/log_file.h"

namespace bench {

// The log read, checked, scrambled and written a record at a time, then put in the old one's
// place.
inline bool PlainLogLoop(const std::filesystem::path& log, const std::filesystem::path& temporary) {
  const int in = open(log.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = in >= 0 && out >= 0;
  std::array<uint8_t, convert::kLogCountBytes> count{};
  ok = ok && read(in, count.data(), count.size()) == 2 && write(out, count.data(), 2) == 2;
  const int records = count[0] | count[1] << 8;
  for (int i = 0; ok && i < records; ++i) {
    convert::LogRecord record;
    ok = read(in, record.data(), record.size()) == static_cast<ssize_t>(record.size()) &&
         convert::IsEarlierLogRecord(record);
    convert::ScrambleLogRecord(record);
    ok = ok && write(out, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  }
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return ok && std::rename(temporary.c_str(), log.c_str()) == 0;
}

}  // namespace bench
