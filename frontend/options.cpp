#include "frontend/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "pc/video.h"

namespace frontend {
namespace {

// DOS keeps the command tail at PSP:81h: at most 126 characters, its leading blank included,
// then CR.
constexpr size_t kMaxTailWithBlank = 126;
constexpr uint64_t kMaxDriveSizeBytes = uint64_t{1} << 31;  // FAT16 with 32 KB clusters

enum class OptionId {
  kDrive,
  kCwd,
  kAdapter,
  kDos,
  kMemory,
  kFault,
  kKeys,
  kScreen,
  kAttrs,
  kTranscript,
  kLog,
  kReport,
  kPng,
  kQuiet,
  kMedia,
  kRecord,
  kCast,
};

struct OptionInfo {
  OptionId id;
  bool machine;  // a machine option, else a run option
  OptionDoc doc;
  bool takes_value() const { return !doc.value.empty(); }
};

// The options of `qvpc run`: what the parser takes and what the help says, in one place.
constexpr std::array<OptionInfo, 17> kOptions = {{
    {OptionId::kDrive,
     true,
     {"--drive", "L:PATH[,FIELDS]", true, "drive L: on a host folder or a FAT disk image",
      "FIELDS: floppy or hard (A: and B: are floppies, the others hard disks), ro; for a "
      "folder size=BYTES, spc=N, bps=N, root=N; for an image part=N. L:empty is a floppy "
      "drive with no disk. A comma in PATH is written twice (,,)."}},
    {OptionId::kCwd,
     true,
     {"--cwd", "L:\\PATH", false,
      "current drive and directory at the start (default: first drive)"}},
    {OptionId::kAdapter,
     true,
     {"--adapter", "NAME", false, "the video adapter (default vga)", pc::kAdapterNameList}},
    {OptionId::kDos,
     true,
     {"--dos", "MAJOR.MINOR", false, "the DOS version INT 21h 30h reports (default 3.30)"}},
    {OptionId::kMemory,
     true,
     {"--memory", "KB", false, "conventional memory, 64 to 640 (default 640)"}},
    {OptionId::kFault,
     true,
     {"--fault", "SPEC", true, "a fault rule for a drive, such as C:write:3:device=10",
      "L:full-after=BYTES, L:read:N[+]:device=K, L:write:N[+]:device=K,\n"
      "L:write:N:full, L:eject-at=N,\n"
      "L:CALL:NAME:error=E|device=K|sharing|lock (CALL: open create delete rename\n"
      "mkdir rmdir chdir attr find), L:CALL:N[+]:EFFECT (the Nth such call)"}},
    {OptionId::kKeys,
     false,
     {"--keys", "FILE", false, "run headless, typing the key script FILE (- for standard input)"}},
    {OptionId::kScreen, false, {"--screen", "FILE", false, "write the final screen as text"}},
    {OptionId::kAttrs,
     false,
     {"--attrs", "FILE", false, "write the final screen's attributes in hex"}},
    {OptionId::kTranscript,
     false,
     {"--transcript", "FILE", false, "write every byte the programs wrote to the console"}},
    {OptionId::kLog,
     false,
     {"--log", "FILE", false,
      "write the run's events: loads, ends, tones, media, critical errors"}},
    {OptionId::kReport, false, {"--report", "FILE", false, "write how the run ended, as JSON"}},
    {OptionId::kPng, false, {"--png", "FILE", false, "write the final screen as a PNG picture"}},
    {OptionId::kQuiet,
     false,
     {"--quiet", "", false, "no terminal bell for the PC speaker's tunes"}},
    {OptionId::kMedia,
     false,
     {"--media", "NAME=PATH", true, "one more disk (a folder or an image) for the F12 disk menu"}},
    {OptionId::kRecord,
     false,
     {"--record", "FILE", false,
      "on the terminal: write the keys typed and disks changed as a key "
      "script that --keys replays"}},
    {OptionId::kCast,
     false,
     {"--cast", "FILE", false, "write the run's screens as an asciicast v2 recording"}},
}};

// The options that name a file, and where each one goes.
constexpr std::array<std::pair<OptionId, std::string RunOptions::*>, 9> kFileOptions = {{
    {OptionId::kKeys, &RunOptions::keys_path},
    {OptionId::kScreen, &RunOptions::screen_path},
    {OptionId::kAttrs, &RunOptions::attrs_path},
    {OptionId::kTranscript, &RunOptions::transcript_path},
    {OptionId::kLog, &RunOptions::log_path},
    {OptionId::kReport, &RunOptions::report_path},
    {OptionId::kPng, &RunOptions::png_path},
    {OptionId::kRecord, &RunOptions::record_path},
    {OptionId::kCast, &RunOptions::cast_path},
}};

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// A decimal number without sign, or nullopt (also on overflow past `max`).
std::optional<uint64_t> Number(std::string_view text, uint64_t max) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

bool IsPowerOfTwo(uint64_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// "L:" at the start of `text`: the upper-case letter, or nullopt.
std::optional<char> DriveLetter(std::string_view text) {
  if (text.size() < 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  return Upper(text[0]);
}

// A geometry field "key=N" of --drive: N if it satisfies `valid`, else an error.
struct FieldRule {
  std::string_view key;
  uint64_t min;
  uint64_t max;
  bool power_of_two;
  std::string_view meaning;
};

constexpr std::array<FieldRule, 5> kFieldRules = {{
    {"size", 1, kMaxDriveSizeBytes, false, "a size in bytes from 1 to 2147483648"},
    {"spc", 1, 128, true, "sectors per cluster: a power of two from 1 to 128"},
    {"bps", 128, 4096, true, "bytes per sector: a power of two from 128 to 4096"},
    {"root", 1, 65535, false, "root directory entries: a number from 1 to 65535"},
    {"part", 1, 4, false, "a partition of the image's master boot record: 1 to 4"},
}};

class DriveParser {
 public:
  explicit DriveParser(std::string_view text) : text_(text) {}

  std::optional<DriveSpec> Parse() {
    std::optional<char> letter = DriveLetter(text_);
    if (!letter)
      return Fail("bad drive letter in --drive " + Quoted(text_) +
                  " (write L:PATH, such as A:/tmp/disk)");
    drive_.letter = *letter;
    drive_.type = *letter == 'A' || *letter == 'B' ? DriveType::kFloppy : DriveType::kHard;
    std::string_view rest = text_.substr(2);
    // The path runs to the first single comma; a doubled comma is a comma of the path.
    std::string path;
    size_t comma = 0;
    for (; comma < rest.size(); ++comma) {
      if (rest[comma] == ',') {
        if (comma + 1 >= rest.size() || rest[comma + 1] != ',') break;
        ++comma;
      }
      path += rest[comma];
    }
    if (comma >= rest.size()) comma = std::string_view::npos;
    if (path.empty()) return Fail("missing path in --drive " + Quoted(text_));
    bool empty = path == "empty";
    if (!empty) drive_.host_path = path;
    std::error_code ec;
    drive_.image = !empty && std::filesystem::is_regular_file(drive_.host_path, ec);
    bool first_field = true;
    while (comma != std::string_view::npos) {
      rest = rest.substr(comma + 1);
      comma = rest.find(',');
      if (!Field(rest.substr(0, comma), first_field)) return std::nullopt;
      first_field = false;
    }
    if (drive_.image) {
      if (!first_geometry_.empty())
        return Fail(std::string(first_geometry_) + "= does not apply to the disk image " +
                    Quoted(path) + " in --drive " + Quoted(text_) +
                    ": the image's boot sector gives its geometry");
    } else if (drive_.partition) {
      return Fail("part= picks a partition of a disk image, and " + Quoted(path) + " in --drive " +
                  Quoted(text_) + " is not a regular file");
    }
    if (empty) {
      if (given_type_ && drive_.type == DriveType::kHard) {
        return Fail("a hard disk always holds its medium: --drive " + Quoted(text_));
      }
      drive_.type = DriveType::kFloppy;
    }
    return drive_;
  }

  const std::string& error() const { return error_; }

 private:
  std::nullopt_t Fail(std::string message) {
    error_ = std::move(message);
    return std::nullopt;
  }

  bool Twice(std::string_view field) {
    error_ = Quoted(field) + " given twice in --drive " + Quoted(text_);
    return false;
  }

  // A field after the path; `first` when it is the one right after it, which may well be the rest
  // of a path with a comma in it.
  bool Field(std::string_view field, bool first) {
    if (field == "floppy" || field == "hard") {
      if (given_type_) return Twice(field);
      given_type_ = true;
      drive_.type = field == "hard" ? DriveType::kHard : DriveType::kFloppy;
      return true;
    }
    if (field == "ro") {
      if (drive_.read_only) return Twice(field);
      drive_.read_only = true;
      return true;
    }
    size_t equals = field.find('=');
    std::string_view key = field.substr(0, equals);
    for (const FieldRule& rule : kFieldRules) {
      if (key != rule.key || equals == std::string_view::npos) continue;
      std::optional<uint64_t> value = Number(field.substr(equals + 1), rule.max);
      if (!value || *value < rule.min || (rule.power_of_two && !IsPowerOfTwo(*value))) {
        error_ = "bad " + std::string(rule.key) + " " + Quoted(field) + " in --drive " +
                 Quoted(text_) + " (" + std::string(rule.meaning) + ")";
        return false;
      }
      if (!Store(rule.key, *value)) return Twice(rule.key);
      return true;
    }
    error_ = "unknown drive option " + Quoted(field) + " in --drive " + Quoted(text_) +
             " (known: floppy, hard, ro, size=BYTES, spc=N, bps=N, root=N, part=N; a comma of the "
             "path is written twice";
    if (first) {
      // The same with the comma before this field doubled.
      const size_t at = static_cast<size_t>(field.data() - text_.data());
      error_ +=
          ": " + Quoted(std::string(text_.substr(0, at)) + "," + std::string(text_.substr(at)));
    }
    error_ += ")";
    return false;
  }

  // False if the field was given before.
  bool Store(std::string_view key, uint64_t value) {
    auto store = [](auto& field, auto given) {
      if (field) return false;
      field = given;
      return true;
    };
    if (key == "part") return store(drive_.partition, static_cast<int>(value));
    if (first_geometry_.empty()) first_geometry_ = key;
    if (key == "size") return store(drive_.size_bytes, value);
    if (key == "spc") return store(drive_.sectors_per_cluster, static_cast<int>(value));
    if (key == "bps") return store(drive_.bytes_per_sector, static_cast<int>(value));
    return store(drive_.root_entries, static_cast<int>(value));
  }

  std::string_view text_;
  DriveSpec drive_;
  bool given_type_ = false;
  std::string_view first_geometry_;  // the first of size=, spc=, bps=, root= given
  std::string error_;
};

// --cwd L:\PATH (also L: for the root; / is taken for \).
std::optional<std::pair<char, std::string>> WorkingDirectory(std::string_view text,
                                                             std::string& error) {
  std::optional<char> letter = DriveLetter(text);
  std::string dir(text.size() >= 2 ? text.substr(2) : "");
  std::replace(dir.begin(), dir.end(), '/', '\\');
  if (!letter || (!dir.empty() && dir[0] != '\\')) {
    error = "bad --cwd " + Quoted(text) + " (write L:\\PATH from the root, such as C:\\QVMAIN)";
    return std::nullopt;
  }
  std::string canonical;
  size_t start = 1;
  while (start < dir.size()) {
    size_t end = std::min(dir.find('\\', start), dir.size());
    std::string_view part = std::string_view(dir).substr(start, end - start);
    bool last = end == dir.size() || end + 1 == dir.size();
    if ((part.empty() && !last) || part == "." || part == "..") {
      error = "bad --cwd " + Quoted(text) + " (write L:\\PATH from the root, such as C:\\QVMAIN)";
      return std::nullopt;
    }
    if (!part.empty()) canonical += "\\" + std::string(part);
    start = end + 1;
  }
  if (canonical.empty()) canonical = "\\";
  for (char& c : canonical) c = Upper(c);
  return std::pair{*letter, canonical};
}

std::optional<std::pair<int, int>> DosVersion(std::string_view text) {
  size_t dot = text.find('.');
  if (dot != 1 || text.size() < 3 || text.size() > 4) return std::nullopt;
  std::optional<uint64_t> major = Number(text.substr(0, 1), 9);
  std::optional<uint64_t> minor = Number(text.substr(2), 99);
  if (!major || !minor || *major < 2) return std::nullopt;
  // A version is a decimal fraction: 3.3 is 3.30.
  int minor_value = static_cast<int>(*minor) * (text.size() == 3 ? 10 : 1);
  return std::pair{static_cast<int>(*major), minor_value};
}

class RunParser {
 public:
  std::optional<RunOptions> Parse(std::span<const std::string> args) {
    size_t next = 0;
    while (next < args.size()) {
      std::string_view arg = args[next];
      if (arg == "--") {
        ++next;
        break;
      }
      if (arg.size() < 2 || arg[0] != '-') break;
      ++next;
      size_t equals = arg.find('=');
      std::string_view name = arg.substr(0, equals);
      const OptionInfo* info = Find(name);
      if (!info) return Fail("unknown option " + Quoted(name));
      std::optional<std::string_view> value;
      if (equals != std::string_view::npos) value = arg.substr(equals + 1);
      if (!info->takes_value()) {
        if (value) return Fail(std::string(name) + " takes no value");
      } else if (!value) {
        if (next >= args.size() || args[next].rfind("--", 0) == 0) {
          return Fail("missing value for " + std::string(name));
        }
        value = args[next++];
      }
      if (value && value->empty()) return Fail("empty value for " + std::string(name));
      if (!info->doc.repeatable && !seen_.Insert(info->id)) {
        return Fail(std::string(name) + " given twice");
      }
      if (!Apply(info->id, value.value_or(""))) return std::nullopt;
    }
    if (next >= args.size() || args[next].empty()) {
      return Fail("missing COMMAND (the DOS command line to run, such as A:INSTALL)");
    }
    options_.command = args[next++];
    for (; next < args.size(); ++next) {
      if (!options_.tail.empty()) options_.tail += ' ';
      options_.tail += args[next];
      std::string_view word = args[next];
      std::string_view name = word.substr(0, word.find('='));
      if (Find(name) != nullptr || name == "--help") {
        warnings_.push_back(Quoted(word) + " after " + options_.command +
                            " goes to the program in its command tail, not to qvpc (qvpc's "
                            "options come before COMMAND)");
      }
    }
    if (!Check()) return std::nullopt;
    return std::move(options_);
  }

  const std::string& error() const { return error_; }
  std::vector<std::string> TakeWarnings() { return std::move(warnings_); }

 private:
  // The option ids given so far.
  class IdSet {
   public:
    bool Insert(OptionId id) {
      auto bit = uint32_t{1} << static_cast<int>(id);
      bool fresh = (bits_ & bit) == 0;
      bits_ |= bit;
      return fresh;
    }

   private:
    uint32_t bits_ = 0;
  };

  static const OptionInfo* Find(std::string_view name) {
    for (const OptionInfo& info : kOptions) {
      if (info.doc.name == name) return &info;
    }
    return nullptr;
  }

  std::nullopt_t Fail(std::string message) {
    error_ = std::move(message);
    return std::nullopt;
  }

  bool Apply(OptionId id, std::string_view value) {
    switch (id) {
      case OptionId::kDrive:
        return AddDrive(value);
      case OptionId::kCwd: {
        std::optional<std::pair<char, std::string>> cwd = WorkingDirectory(value, error_);
        if (!cwd) return false;
        options_.cwd_drive = cwd->first;
        options_.cwd_dir = std::move(cwd->second);
        return true;
      }
      case OptionId::kAdapter: {
        std::string name = Lower(value);
        if (pc::AdapterFromName(name)) {
          options_.adapter = name;
          return true;
        }
        std::string known;
        for (std::string_view adapter : pc::kAdapterNames)
          known += (known.empty() ? "" : ", ") + std::string(adapter);
        error_ = "unknown adapter " + Quoted(value) + " for --adapter (known: " + known + ")";
        return false;
      }
      case OptionId::kDos: {
        std::optional<std::pair<int, int>> version = DosVersion(value);
        if (!version) {
          error_ = "bad DOS version " + Quoted(value) +
                   " for --dos (write MAJOR.MINOR from 2.00 to 9.99, such as 3.30)";
          return false;
        }
        options_.dos_major = version->first;
        options_.dos_minor = version->second;
        return true;
      }
      case OptionId::kMemory: {
        std::optional<uint64_t> kb = Number(value, 640);
        if (!kb || *kb < 64) {
          error_ = "bad --memory " + Quoted(value) + " (a number of KB from 64 to 640)";
          return false;
        }
        options_.memory_kb = static_cast<int>(*kb);
        return true;
      }
      case OptionId::kFault:
        options_.faults.emplace_back(value);
        return true;
      case OptionId::kQuiet:
        options_.quiet = true;
        return true;
      case OptionId::kMedia: {
        size_t eq = value.find('=');
        if (eq == 0 || eq == std::string_view::npos || eq + 1 == value.size()) {
          error_ = "--media wants NAME=PATH, not " + Quoted(value);
          return false;
        }
        options_.media.push_back(
            {std::string(value.substr(0, eq)), std::string(value.substr(eq + 1))});
        return true;
      }
      default:
        break;
    }
    for (const auto& [file_id, member] : kFileOptions) {
      if (file_id == id) options_.*member = std::string(value);
    }
    return true;
  }

  bool AddDrive(std::string_view text) {
    DriveParser parser(text);
    std::optional<DriveSpec> drive = parser.Parse();
    if (!drive) {
      error_ = parser.error();
      return false;
    }
    for (const DriveSpec& other : options_.drives) {
      if (other.letter == drive->letter) {
        error_ = std::string("drive ") + drive->letter + ": given twice";
        return false;
      }
    }
    options_.drives.push_back(std::move(*drive));
    return true;
  }

  bool Check() {
    if (options_.drives.empty()) {
      error_ = "no drive given (use --drive L:PATH)";
      return false;
    }
    if (!options_.record_path.empty() && !options_.keys_path.empty()) {
      error_ = "--record writes what is typed at the terminal; with --keys there is no terminal";
      return false;
    }
    if (options_.cwd_drive == 0) {
      options_.cwd_drive = options_.drives.front().letter;
    } else if (std::none_of(options_.drives.begin(), options_.drives.end(),
                            [&](const DriveSpec& d) { return d.letter == options_.cwd_drive; })) {
      error_ = std::string("--cwd names drive ") + options_.cwd_drive + ":, which no --drive gives";
      return false;
    }
    // Two options naming one file would overwrite each other, or the key script.
    for (size_t i = 0; i < kFileOptions.size(); ++i) {
      const std::string& path = options_.*kFileOptions[i].second;
      if (path.empty() || path == "-") continue;
      for (size_t j = i + 1; j < kFileOptions.size(); ++j) {
        if (path == options_.*kFileOptions[j].second) {
          error_ = std::string(NameOf(kFileOptions[i].first)) + " and " +
                   std::string(NameOf(kFileOptions[j].first)) + " both name " + Quoted(path);
          return false;
        }
      }
    }
    const std::string& tail = options_.tail;
    if (!tail.empty() && tail.size() + 1 > kMaxTailWithBlank) {
      error_ = "command tail too long: " + std::to_string(tail.size()) + " characters (DOS takes " +
               std::to_string(kMaxTailWithBlank - 1) + ")";
      return false;
    }
    if (tail.find('\r') != std::string::npos) {
      error_ = "command tail contains a carriage return, which ends a DOS command line";
      return false;
    }
    return true;
  }

  static std::string_view NameOf(OptionId id) {
    for (const OptionInfo& info : kOptions) {
      if (info.id == id) return info.doc.name;
    }
    return {};
  }

  RunOptions options_;
  IdSet seen_;
  std::string error_;
  std::vector<std::string> warnings_;
};

}  // namespace

std::vector<OptionDoc> RunOptionDocs(bool machine) {
  std::vector<OptionDoc> docs;
  for (const OptionInfo& info : kOptions) {
    if (info.machine == machine) docs.push_back(info.doc);
  }
  return docs;
}

ParseOutcome ParseRunOptions(std::span<const std::string> args) {
  RunParser parser;
  ParseOutcome outcome;
  outcome.options = parser.Parse(args);
  if (!outcome.options) outcome.error = parser.error();
  if (outcome.options) outcome.warnings = parser.TakeWarnings();
  return outcome;
}

}  // namespace frontend
