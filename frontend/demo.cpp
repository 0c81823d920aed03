#include "frontend/demo.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "frontend/dos_error_text.h"
#include "pc/drives/fat_format.h"
#include "pc/drives/fat_image.h"
#include "pc/drives/host_attributes.h"
#include "pc/drives/host_folder.h"
#include "pc/drives/medium_copy.h"
#include "world/disk_images.h"
#include "world/media.h"

namespace frontend {

namespace {

constexpr std::string_view kAutoexec = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\;C:\\DOS\r\n";

// The DOS attributes of a host file as the drive layer shows them: user.dos.attr (an archive
// file without it), with the read-only bit from the write permission.
int DosAttributes(const std::filesystem::path& path) {
  int attributes = 0x20;
  char text[16] = {};
  ssize_t n = getxattr(path.c_str(), pc::kDosAttributeXattr, text, sizeof text - 1);
  if (n > 0) attributes = static_cast<int>(std::strtol(text, nullptr, 0)) & ~0x01;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) attributes |= 0x01;
  return attributes;
}

constexpr uint64_t kDigestStart = 14695981039346656037ull;

// One step of FNV-1a over more bytes.
uint64_t DigestMore(uint64_t hash, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

// FNV-1a over the file's bytes; 0 when it cannot be read.
uint64_t Digest(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  uint64_t hash = kDigestStart;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    hash = DigestMore(hash, std::span(reinterpret_cast<const uint8_t*>(buffer),
                                      static_cast<size_t>(in.gcount())));
  }
  return hash;
}

// A blank hard-disk image, made once, holding AUTOEXEC.BAT when `with_autoexec` and, when
// `earlier` names a folder, a copy of it in \QVMAIN; what the image holds already is kept.
std::string SetUpHardDiskImage(const std::filesystem::path& image, bool with_autoexec,
                               const std::filesystem::path& earlier, DemoSetUp& result) {
  if (!std::filesystem::exists(image)) {
    std::string error;
    std::optional<pc::FatLayout> layout = pc::HardDiskLayout(kDemoHardDiskBytes, error);
    if (!layout) return error;
    error = pc::WriteBlankImage(image, *layout, {"", world::StampNow(), 0});
    if (!error.empty()) return error;
  }
  if (!with_autoexec && earlier.empty()) return {};
  pc::FatImageOpen opened = pc::OpenFatImage(image, {});
  if (!opened.medium) return opened.error;  // it names the image
  pc::Medium& disk = *opened.medium;
  const pc::DosStamp now = world::StampNow();
  const pc::DosPath autoexec = {*pc::ParseDosName("AUTOEXEC.BAT")};
  if (with_autoexec && disk.Stat(autoexec).status == pc::MediumStatus::kNotFound) {
    auto file = disk.CreateFile(autoexec, pc::dos_attr::kArchive, now);
    pc::MediumStatus s = file.status;
    if (file.ok())
      s = file.value->Write(
          0, std::span(reinterpret_cast<const uint8_t*>(kAutoexec.data()), kAutoexec.size()));
    if (s != pc::MediumStatus::kOk)
      return "cannot write C:\\AUTOEXEC.BAT on " + image.string() + ": " +
             std::string(pc::MediumStatusText(s));
  }
  if (earlier.empty()) return {};
  const pc::DosPath qvmain = {*pc::ParseDosName("QVMAIN")};
  if (disk.Stat(qvmain).status != pc::MediumStatus::kNotFound) {
    result.notes.push_back("C:\\QVMAIN is there already, so --earlier leaves it as it is");
    return {};
  }
  pc::HostFolder::MountResult from = pc::HostFolder::Mount(earlier, {512, 64, 65524, 512});
  if (!from.medium) return from.error;
  std::string error;
  if (pc::MediumStatus s = disk.MakeDirectory(qvmain, now); s != pc::MediumStatus::kOk)
    error = std::string(pc::MediumStatusText(s));
  else
    error = pc::CopyMediumTree(*from.medium, {}, disk, qvmain);
  if (!error.empty()) return "cannot copy the earlier installation: " + error;
  result.notes.push_back("put an earlier installation into C:\\QVMAIN");
  return {};
}

void SnapshotDirectory(pc::Medium& disk, const pc::DosPath& dir, FolderSnapshot& snap) {
  pc::MediumResult<std::vector<pc::DirEntry>> listed = disk.List(dir);
  if (!listed.ok()) return;
  for (const pc::DirEntry& e : listed.value) {
    const std::string name = e.name.ToString();
    if (name == "." || name == ".." || (e.attributes & pc::dos_attr::kVolume) != 0) continue;
    pc::DosPath path = dir;
    path.push_back(e.name);
    FileState& st = snap["\\" + pc::DosPathToString(path)];
    st.directory = e.is_directory();
    if (st.directory) {
      SnapshotDirectory(disk, path, snap);
      continue;
    }
    st.size_bytes = e.size_bytes;
    st.attributes = e.attributes;
    st.mtime_ns = pc::DosStampToUnixSeconds(e.stamp) * 1'000'000'000;
    pc::MediumResult<std::unique_ptr<pc::MediumFile>> file = disk.OpenFile(path, false);
    if (!file.ok()) continue;
    std::vector<uint8_t> buffer(32768);
    st.digest = kDigestStart;
    for (uint32_t offset = 0;;) {
      pc::MediumResult<uint32_t> got = file.value->Read(offset, buffer);
      if (!got.ok() || got.value == 0) break;
      st.digest = DigestMore(st.digest, std::span(buffer).first(got.value));
      offset += got.value;
    }
  }
}

// Splits off the first word of `text`.
std::string_view Word(std::string_view& text) {
  size_t blank = text.find(' ');
  std::string_view word = text.substr(0, blank);
  text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  return word;
}

std::optional<uint16_t> Number(std::string_view text) {
  uint16_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "load NAME tail "TAIL" ok" or "... error N".
std::optional<std::string> DescribeLoad(std::string_view rest) {
  std::string_view name = Word(rest);
  constexpr std::string_view kTail = "tail \"";
  size_t close = rest.rfind("\" ");
  if (name.empty() || rest.substr(0, kTail.size()) != kTail || close == std::string_view::npos ||
      close < kTail.size()) {
    return std::nullopt;
  }
  std::string_view tail = rest.substr(kTail.size(), close - kTail.size());
  std::string_view result = rest.substr(close + 2);
  std::string program = std::string(name) + (tail.empty() ? "" : " " + std::string(tail));
  if (result == "ok") return "started " + program;
  if (Word(result) == "error") {
    if (std::optional<uint16_t> code = Number(result))
      return "could not start " + program + ": " + DosErrorText(*code);
  }
  return std::nullopt;
}

// "end NAME code N [type T]" or "end NAME abandoned".
std::optional<std::string> DescribeEnd(std::string_view rest) {
  std::string_view name = Word(rest);
  if (name.empty()) return std::nullopt;
  if (rest == "abandoned") return std::string(name) + " was still running when the run ended";
  if (Word(rest) != "code") return std::nullopt;
  std::optional<uint16_t> code = Number(Word(rest));
  if (!code) return std::nullopt;
  std::string line = std::string(name) + " ended with return code " + std::to_string(*code);
  if (rest.empty()) return line;
  if (Word(rest) != "type") return std::nullopt;
  std::optional<uint16_t> type = Number(rest);
  if (!type) return std::nullopt;
  static constexpr std::string_view kTypes[] = {"", " (Ctrl+Break)", " (critical error abort)",
                                                " (staying resident)"};
  return line + (*type < std::size(kTypes) ? std::string(kTypes[*type])
                                           : " (type " + std::to_string(*type) + ")");
}

// "media A: inserted PATH" or "media A: ejected".
std::optional<std::string> DescribeMedia(std::string_view rest) {
  std::string_view drive = Word(rest);
  if (drive.size() != 2 || drive[1] != ':') return std::nullopt;
  std::string_view what = Word(rest);
  if (what == "ejected" && rest.empty()) return "took the disk out of " + std::string(drive);
  if (what == "inserted" && !rest.empty())
    return "put " + std::string(rest) + " into " + std::string(drive);
  return std::nullopt;
}

// "critical A: code K answer WORD[ (nested)]".
std::optional<std::string> DescribeCritical(std::string_view rest) {
  std::string_view drive = Word(rest);
  if (drive.size() != 2 || Word(rest) != "code") return std::nullopt;
  std::optional<uint16_t> code = Number(Word(rest));
  if (!code || Word(rest) != "answer" || rest.empty()) return std::nullopt;
  return "critical error on " + std::string(drive) + " " + DeviceErrorWords(*code) + ", answered " +
         std::string(rest);
}

std::string DosPath(char drive, const std::string& path) {
  return std::string(1, drive) + ":" + path;
}

}  // namespace

std::filesystem::path DemoDiskPath(const std::filesystem::path& dir, const DemoDrive& drive,
                                   bool images) {
  return dir / (std::string(drive.folder) + (images ? ".img" : ""));
}

std::filesystem::path DemoFloppyPath(const std::filesystem::path& dir, std::string_view disk,
                                     bool images) {
  return dir / "media" / (std::string(disk) + (images ? ".img" : ""));
}

DemoSetUp SetUpDemo(const std::filesystem::path& dir, bool earlier, bool images) {
  DemoSetUp result;
  std::error_code ec;
  if (!std::filesystem::exists(dir / "media" / "quorvane" / "INSTALL.EXE")) {
    result.error = world::WriteMedia(dir / "media");
    if (!result.error.empty()) return result;
  } else if (images && !std::filesystem::exists(DemoFloppyPath(dir, "bootmoat", true))) {
    // A PC set up before the media came as images too.
    result.error = world::WriteMediaImages(dir / "media");
    if (!result.error.empty()) return result;
  }
  if (images) {
    for (const DemoDrive& drive : kDemoDrives) {
      const bool c = drive.letter == 'C';
      result.error = SetUpHardDiskImage(DemoDiskPath(dir, drive, true), c,
                                        c && earlier ? dir / "media" / "earlier" : "", result);
      if (!result.error.empty()) return result;
    }
    return result;
  }
  for (const DemoDrive& drive : kDemoDrives) {
    std::filesystem::create_directories(dir / drive.folder, ec);
    if (ec) {
      result.error = "cannot create " + (dir / drive.folder).string() + ": " + ec.message();
      return result;
    }
  }
  auto autoexec = dir / "c" / "AUTOEXEC.BAT";
  if (!std::filesystem::exists(autoexec)) {
    std::ofstream out(autoexec, std::ios::binary);
    out << kAutoexec;
    if (!out) {
      result.error = "cannot write " + autoexec.string();
      return result;
    }
  }
  if (earlier) {
    if (std::filesystem::exists(dir / "c" / "QVMAIN")) {
      result.notes.push_back(
          "C:\\QVMAIN is there already, so --earlier leaves it as it is "
          "(remove " +
          (dir / "c" / "QVMAIN").string() + " for the earlier installation)");
    } else {
      std::filesystem::copy(dir / "media" / "earlier", dir / "c" / "QVMAIN",
                            std::filesystem::copy_options::recursive, ec);
      if (ec) {
        result.error = "cannot copy the earlier installation: " + ec.message();
        return result;
      }
      result.notes.push_back("put an earlier installation into C:\\QVMAIN");
    }
  }
  return result;
}

FolderSnapshot SnapshotFolder(const std::filesystem::path& root) {
  FolderSnapshot snap;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (it->is_symlink(entry_ec)) continue;
    bool directory = it->is_directory(entry_ec);
    if (!directory && !it->is_regular_file(entry_ec)) continue;
    std::string dos = "\\" + std::filesystem::relative(it->path(), root, entry_ec).string();
    for (char& c : dos)
      if (c == '/') c = '\\';
    FileState st;
    st.directory = directory;
    if (!directory) {
      st.size_bytes = it->file_size(entry_ec);
      st.digest = Digest(it->path());
      st.attributes = DosAttributes(it->path());
      st.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        it->last_write_time(entry_ec).time_since_epoch())
                        .count();
    }
    snap[dos] = st;
  }
  return snap;
}

FolderSnapshot SnapshotDisk(const std::filesystem::path& disk) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(disk, ec)) return SnapshotFolder(disk);
  FolderSnapshot snap;
  pc::FatImageOpen opened = pc::OpenFatImage(disk, {true, 0});
  if (opened.medium) SnapshotDirectory(*opened.medium, {}, snap);
  return snap;
}

RunOptions DemoRunOptions(const std::filesystem::path& dir, bool images) {
  RunOptions o;
  const std::string quorvane = DemoFloppyPath(dir, "quorvane", images).string();
  DriveSpec a;
  a.letter = 'A';
  a.type = DriveType::kFloppy;
  a.host_path = quorvane;
  a.image = images;
  o.drives.push_back(a);
  for (const DemoDrive& d : kDemoDrives) {
    DriveSpec hard;
    hard.letter = d.letter;
    hard.type = DriveType::kHard;
    hard.host_path = DemoDiskPath(dir, d, images).string();
    hard.image = images;
    o.drives.push_back(hard);
  }
  o.cwd_drive = 'A';
  o.media = {{"Quorvane disk", quorvane},
             {"Bootmoat disk", DemoFloppyPath(dir, "bootmoat", images).string()}};
  o.log_path = (dir / "last.log").string();
  o.report_path = (dir / "last.report").string();
  o.command = "A:INSTALL";
  return o;
}

std::vector<FolderSnapshot> SnapshotDemoDrives(const std::filesystem::path& dir, bool images) {
  std::vector<FolderSnapshot> snaps;
  for (const DemoDrive& d : kDemoDrives)
    snaps.push_back(SnapshotDisk(DemoDiskPath(dir, d, images)));
  return snaps;
}

std::vector<std::string> DescribeDemoDrives(const std::vector<FolderSnapshot>& before,
                                            const std::vector<FolderSnapshot>& after) {
  std::vector<std::string> out;
  for (size_t i = 0; i < std::size(kDemoDrives) && i < before.size() && i < after.size(); ++i) {
    const char letter = kDemoDrives[i].letter;
    std::vector<std::string> changes = DescribeChanges(letter, before[i], after[i]);
    if (changes.empty()) {
      out.push_back("Nothing changed on " + std::string(1, letter) + ":.");
      continue;
    }
    out.push_back("On " + std::string(1, letter) + ":");
    for (const std::string& c : changes) out.push_back("  " + c);
  }
  return out;
}

std::vector<std::string> DescribeChanges(char drive, const FolderSnapshot& before,
                                         const FolderSnapshot& after) {
  std::vector<std::string> out;
  for (const auto& [path, st] : after) {
    auto it = before.find(path);
    std::string size = " (" + std::to_string(st.size_bytes) + " bytes)";
    if (it == before.end() || it->second.directory != st.directory) {
      out.push_back(st.directory ? "added directory " + DosPath(drive, path)
                                 : "added " + DosPath(drive, path) + size);
    } else if (st.directory) {
      continue;
    } else if (it->second.digest != st.digest || it->second.size_bytes != st.size_bytes) {
      out.push_back("changed " + DosPath(drive, path) + size);
    } else if (it->second.attributes != st.attributes) {
      out.push_back("changed the attributes of " + DosPath(drive, path));
    } else if (it->second.mtime_ns != st.mtime_ns) {
      out.push_back("stamp changed " + DosPath(drive, path) + " (bytes and attributes as before)");
    }
  }
  for (const auto& [path, st] : before) {
    auto it = after.find(path);
    if (it == after.end() || it->second.directory != st.directory)
      out.push_back((st.directory ? "removed directory " : "removed ") + DosPath(drive, path));
  }
  return out;
}

std::vector<std::string> DescribeRun(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    std::string_view rest = line;
    std::string_view kind = Word(rest);
    std::optional<std::string> words;
    if (kind == "load") {
      words = DescribeLoad(rest);
    } else if (kind == "end") {
      words = DescribeEnd(rest);
    } else if (kind == "media") {
      words = DescribeMedia(rest);
    } else if (kind == "critical") {
      words = DescribeCritical(rest);
    } else if (kind == "vector") {
      words = line;
    }
    if (words) out.push_back(std::move(*words));
  }
  return out;
}

}  // namespace frontend
