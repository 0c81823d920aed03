// qvpc inspect: shows a data file of the product as its records and settings, decoded.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "convert/data_format.h"
#include "convert/dos_text.h"
#include "convert/log_file.h"
#include "convert/settings_file.h"
#include "convert/user_file.h"
#include "frontend/command_help.h"
#include "frontend/commands.h"

namespace frontend {
namespace {

using Bytes = std::vector<uint8_t>;

enum class DataFile { kSettings, kLog, kUsers };

// A listing longer than this stops there, unless --all asks for every record.
constexpr std::size_t kListedRecords = 100;

// How much of a listing to show.
struct Listing {
  std::string file;
  bool all = false;

  bool Shows(std::size_t index) const { return all || index < kListedRecords; }
  // "... 150 more records (qvpc inspect --all FILE lists them all)" when it stopped short.
  void Rest(std::size_t total, std::string_view what, std::ostream& out) const {
    if (all || total <= kListedRecords) return;
    out << "... " << total - kListedRecords << " more " << what << " (qvpc inspect --all " << file
        << " lists them all)\n";
  }
};

// Bytes that would upset a terminal are shown as \xNN. Paths keep their backslashes as DOS shows
// them.
std::string Printable(std::string_view text) {
  std::string shown;
  for (const char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 32 && code < 127) {
      shown.push_back(ch);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", code);
      shown += escape;
    }
  }
  return shown;
}

// The largest data file of the product: a user file of 32767 records of nine fields.
constexpr std::uintmax_t kLargestDataFile =
    convert::kUserCountBytes + std::uintmax_t{32767} * convert::kUserRecordBytes;

std::optional<Bytes> ReadHostFile(const std::filesystem::path& path, std::string& problem) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    problem = "no such file";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    problem = "not a regular file";
    return std::nullopt;
  }
  if (const std::uintmax_t size = std::filesystem::file_size(path, ec);
      !ec && size > kLargestDataFile) {
    problem = "not a data file of the product: its " + std::to_string(size) +
              " bytes are more than any of them holds (" + std::to_string(kLargestDataFile) +
              ", a user file of 32767 records)";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    problem = "cannot be read";
    return std::nullopt;
  }
  return bytes;
}

// The product's names, as stored in its directory and as saved during an update.
std::optional<DataFile> KindByName(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (name == "QVPROF" || name == "QVPROF." || name == "QVPROF.$$$") return DataFile::kSettings;
  if (name == "QVLOG" || name == "QVLOG." || name == "QVLOG.$$$") return DataFile::kLog;
  if (name == "QVUSERS.DBF" || name == "QVUSERS.$$$") return DataFile::kUsers;
  return std::nullopt;
}

bool LooksLikeSettings(const Bytes& bytes) {
  if (std::find(bytes.begin(), bytes.end(), uint8_t{0}) != bytes.end()) return false;
  const std::string text = convert::DecodeDosText(bytes);
  if (text.find('\0') != std::string::npos) return false;
  const std::vector<std::string> words = convert::SettingWords(text);
  return !words.empty() && convert::DetectSettingsFormat(words).has_value();
}

bool LooksLikeLog(const Bytes& bytes) {
  const std::optional<convert::LogFile> log = convert::ParseLogFile(bytes);
  return log && log->count > 0 &&
         bytes.size() == convert::kLogCountBytes + log->count * convert::kLogRecordBytes;
}

// The bytes behind a user file's last whole record, which the conversion does not read.
std::size_t UserBytesBehind(const Bytes& bytes, const convert::UserFile& users) {
  const std::size_t used = convert::kUserCountBytes + static_cast<std::size_t>(users.count) *
                                                          users.layout.fields_per_record *
                                                          convert::kUserFieldBytes;
  return bytes.size() > used ? bytes.size() - used : 0;
}

// ", and N bytes behind them that are not read" after a listing's head line, or nothing.
std::string BytesBehindNote(std::size_t behind) {
  if (behind == 0) return {};
  return ", and " + std::to_string(behind) +
         (behind == 1 ? " byte behind them that is not read"
                      : " bytes behind them that are not read");
}

// Taken by its content only when its size is exactly that of its records.
bool LooksLikeUsers(const Bytes& bytes) {
  const std::optional<convert::UserFile> users = convert::ParseUserFile(bytes);
  return users && users->count > 0 && users->layout.problem == convert::UserFileProblem::kNone &&
         UserBytesBehind(bytes, *users) == 0;
}

// Why a file that no name tells is none of the three.
std::string NotADataFile(const Bytes& bytes) {
  const std::string reason = "not a data file of the product: no settings text";
  if (bytes.size() < 2) return reason + ", and too short for a record count";
  const unsigned count = bytes[0] | bytes[1] << 8;
  return reason + ", and its " + std::to_string(bytes.size()) +
         " bytes fit neither a log nor a user file of " + std::to_string(count) +
         " records (the count in its first two bytes)";
}

std::optional<DataFile> KindByContent(const Bytes& bytes) {
  if (LooksLikeSettings(bytes)) return DataFile::kSettings;
  if (LooksLikeLog(bytes)) return DataFile::kLog;
  if (LooksLikeUsers(bytes)) return DataFile::kUsers;
  return std::nullopt;
}

int ShowSettings(const Listing& listing, const Bytes& bytes, std::ostream& out, std::ostream& err) {
  const std::string& file = listing.file;
  const std::vector<std::string> words = convert::SettingWords(convert::DecodeDosText(bytes));
  if (words.empty()) {
    out << file << ": settings file, empty (the same in either format): no settings\n";
    return 0;
  }
  const std::optional<convert::DataFormat> format = convert::DetectSettingsFormat(words);
  if (!format) {
    err << "qvpc inspect: " << file
        << ": settings file in neither format: its words are neither plain settings (key=value) "
           "nor scrambled ones\n";
    return 1;
  }
  out << file << ": settings file, " << convert::FormatName(*format) << " format, " << words.size()
      << (words.size() == 1 ? " setting\n" : " settings\n");
  const std::vector<std::string> settings = convert::PlainSettings(words, *format);
  for (std::size_t i = 0; i < settings.size() && listing.Shows(i); ++i)
    out << Printable(settings[i]) << "\n";
  listing.Rest(settings.size(), "settings", out);
  return 0;
}

int ShowLog(const Listing& listing, const Bytes& bytes, std::ostream& out, std::ostream& err) {
  const std::string& file = listing.file;
  const std::optional<convert::LogFile> log = convert::ParseLogFile(bytes);
  if (!log) {
    err << "qvpc inspect: " << file << ": log file too short to hold its record count\n";
    return 1;
  }
  if (!log->format) {
    out << file << ": log file, empty (count 0, the same in either format): no records\n";
    return 0;
  }
  const std::size_t used = convert::kLogCountBytes + log->records.size() * convert::kLogRecordBytes;
  out << file << ": log file, " << convert::FormatName(*log->format) << " format, " << log->count
      << (log->count == 1 ? " record" : " records")
      << BytesBehindNote(bytes.size() > used ? bytes.size() - used : 0) << "\n";
  out << std::setw(5) << "#"
      << "  " << std::left << std::setw(11) << "name"
      << "  " << std::setw(8) << "date"
      << "  " << std::setw(8) << "time"
      << "  " << std::right << "flag\n";
  for (std::size_t i = 0; i < log->records.size() && listing.Shows(i); ++i) {
    const convert::LogEntry entry = convert::ReadLogEntry(log->records[i], *log->format);
    out << std::setw(5) << i + 1 << "  " << std::left << std::setw(11) << Printable(entry.name)
        << "  " << std::setw(8) << Printable(entry.date) << "  " << std::setw(8)
        << Printable(entry.time) << "  " << std::right
        << Printable(std::string(1, static_cast<char>(entry.flag))) << "\n";
  }
  listing.Rest(log->records.size(), "records", out);
  if (!log->complete) {
    err << "qvpc inspect: " << file << ": the file ends after " << log->records.size() << " of "
        << log->count << " records\n";
    return 1;
  }
  return 0;
}

std::string FieldText(const convert::UserField& field) {
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return Printable(std::string(field.begin(), end));
}

int ShowUsers(const Listing& listing, const Bytes& bytes, std::ostream& out, std::ostream& err) {
  const std::string& file = listing.file;
  const std::optional<convert::UserFile> users = convert::ParseUserFile(bytes);
  if (!users) {
    err << "qvpc inspect: " << file << ": user file too short to hold its record count\n";
    return 1;
  }
  switch (users->layout.problem) {
    case convert::UserFileProblem::kNone:
      break;
    case convert::UserFileProblem::kNegativeCount:
      err << "qvpc inspect: " << file << ": user file with a negative record count ("
          << users->count << ")\n";
      return 1;
    case convert::UserFileProblem::kTooShort:
      err << "qvpc inspect: " << file << ": user file too short for " << users->count
          << " records of at least one 12-byte field\n";
      return 1;
    case convert::UserFileProblem::kRecordsTooLarge:
      err << "qvpc inspect: " << file << ": user file whose " << users->count
          << " records would hold more than 9 fields each\n";
      return 1;
  }
  if (users->count == 0) {
    out << file << ": user file, empty (count 0, the same in either format): no records\n";
    return 0;
  }
  const int fields = users->layout.fields_per_record;
  const bool current = fields == convert::kUserFieldsPerRecord;
  out << file << ": user file, " << (current ? "current" : "earlier") << " format, " << users->count
      << (users->count == 1 ? " record" : " records") << " of " << fields
      << (fields == 1 ? " field" : " fields") << BytesBehindNote(UserBytesBehind(bytes, *users))
      << "\n";
  for (std::size_t i = 0; i < users->records.size() && listing.Shows(i); ++i) {
    out << std::setw(5) << i + 1 << " ";
    for (const convert::UserField& field : users->records[i])
      out << " \"" << FieldText(field) << "\"";
    out << "\n";
  }
  listing.Rest(users->records.size(), "records", out);
  return 0;
}

}  // namespace

int InspectCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const std::vector<CommandDoc> commands = Commands();
  const CommandDoc& doc = *FindCommand(commands, "inspect");
  Listing listing;
  bool given = false;
  for (const std::string& arg : args) {
    if (arg == "--all") {
      listing.all = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      err << "qvpc inspect: unknown option \"" << arg << "\"\n" << UsageText(doc);
      return 2;
    } else if (given) {
      err << "qvpc inspect: one FILE only, not also \"" << arg << "\"\n" << UsageText(doc);
      return 2;
    } else {
      listing.file = arg;
      given = true;
    }
  }
  if (!given) {
    err << UsageText(doc);
    return 2;
  }
  const std::string& file = listing.file;
  std::string problem;
  const std::optional<Bytes> bytes = ReadHostFile(file, problem);
  if (!bytes) {
    err << "qvpc inspect: " << file << ": " << problem << "\n";
    return 1;
  }
  std::optional<DataFile> kind = KindByName(file);
  if (!kind) kind = KindByContent(*bytes);
  if (!kind) {
    err << "qvpc inspect: " << file << ": " << NotADataFile(*bytes) << "\n";
    return 1;
  }
  switch (*kind) {
    case DataFile::kSettings:
      return ShowSettings(listing, *bytes, out, err);
    case DataFile::kLog:
      return ShowLog(listing, *bytes, out, err);
    case DataFile::kUsers:
      return ShowUsers(listing, *bytes, out, err);
  }
  return 1;
}

}  // namespace frontend
