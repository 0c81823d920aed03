#include "frontend/demo.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "pc/drives/fat_format.h"
#include "pc/drives/fat_image.h"
#include "pc/drives/host_attributes.h"
#include "pc/drives/host_folder.h"
#include "pc/drives/medium_copy.h"
#include "pc/drives/unique_fd.h"
#include "world/disk_images.h"
#include "world/media.h"

namespace frontend {

namespace {

constexpr std::string_view kAutoexec = world::kHardDiskAutoexec;

// The DOS attributes of a host file as the drive layer shows them; an archive file's when it
// cannot be read.
int DosAttributes(const std::filesystem::path& path) {
  const pc::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0) return pc::dos_attr::kArchive;
  return pc::AttributesOf(st, pc::ReadStoredAttributes(fd.get()));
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

// The files of the folder `from` copied into the new folder `to`, their modification times kept.
std::error_code CopyFilesWithStamps(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_directory(to, ec);
  for (auto it = ec ? std::filesystem::directory_iterator()
                    : std::filesystem::directory_iterator(from, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path copy = to / it->path().filename();
    std::filesystem::copy_file(it->path(), copy, ec);
    if (ec) return ec;
    const std::filesystem::file_time_type stamp = it->last_write_time(ec);
    if (!ec) std::filesystem::last_write_time(copy, stamp, ec);
    if (ec) return ec;
  }
  return ec;
}

// A blank hard-disk image, made once, holding AUTOEXEC.BAT when `with_autoexec` and, when
// `earlier` names a folder, a copy of it in \QVMAIN; what the image holds already is kept.
std::string SetUpHardDiskImage(const std::filesystem::path& image, const pc::FormatOptions& format,
                               bool with_autoexec, const std::filesystem::path& earlier,
                               DemoSetUp& result) {
  if (!std::filesystem::exists(image)) {
    std::string error;
    std::optional<pc::FatLayout> layout = pc::HardDiskLayout(kDemoHardDiskBytes, error);
    if (!layout) return error;
    error = pc::WriteBlankImage(image, *layout, format);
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

}  // namespace

std::filesystem::path DemoDiskPath(const std::filesystem::path& dir, const DemoDrive& drive,
                                   bool images) {
  return dir / (std::string(drive.folder) + (images ? ".img" : ""));
}

std::filesystem::path DemoFloppyPath(const std::filesystem::path& dir, std::string_view disk,
                                     bool images) {
  return dir / "media" / (std::string(disk) + (images ? ".img" : ""));
}

namespace {

// What the PC has of the other set of disks than the run's (folders or images), in a note.
std::optional<std::string> OtherDisksNote(const std::filesystem::path& dir, bool images) {
  auto there = [&](bool as_images) {
    std::error_code ec;
    for (const DemoDrive& drive : kDemoDrives) {
      if (std::filesystem::exists(DemoDiskPath(dir, drive, as_images), ec)) return true;
    }
    return false;
  };
  if (!there(!images)) return std::nullopt;
  auto paths = [&](bool as_images) {
    return DemoDiskPath(dir, kDemoDrives[0], as_images).string() + ", " +
           DemoDiskPath(dir, kDemoDrives[1], as_images).string();
  };
  const char* kind = images ? "images" : "folders";
  const char* other_kind = images ? "folders" : "images";
  if (there(images)) {
    return std::string("this PC has its disks as folders and as images: this run uses the ") +
           kind + " (" + paths(images) + ")";
  }
  return std::string("this PC has its disks C: and D: as ") + other_kind + " (" + paths(!images) +
         "); " + (images ? "--images makes" : "without --images the demo makes") +
         " a second set as " + kind + " (" + paths(images) + "), which this run uses";
}

}  // namespace

DemoSetUp SetUpDemo(const std::filesystem::path& dir, bool earlier, bool images) {
  DemoSetUp result;
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    // Only the demo's own folder is made: a mistyped path makes nothing elsewhere.
    const std::filesystem::path parent = dir.parent_path().empty() ? "." : dir.parent_path();
    if (!std::filesystem::is_directory(parent, ec)) {
      result.error = "cannot set up the demo PC in " + dir.string() + ": " + parent.string() +
                     " is not there (the demo makes its own folder only)";
      return result;
    }
    if (!std::filesystem::create_directory(dir, ec) && ec) {
      result.error = "cannot create " + dir.string() + ": " + ec.message();
      return result;
    }
  }
  if (std::optional<std::string> note = OtherDisksNote(dir, images)) result.notes.push_back(*note);
  if (!std::filesystem::exists(dir / "media" / "quorvane" / "INSTALL.EXE")) {
    result.error = world::WriteMedia(dir / "media");
    if (!result.error.empty()) return result;
  } else if (images && !std::filesystem::exists(DemoFloppyPath(dir, "bootmoat", true))) {
    // A PC set up before the media came as images too.
    result.error = world::WriteMediaImages(dir / "media");
    if (!result.error.empty()) return result;
  }
  if (images) {
    // Each disk its own label, DEMO-C and DEMO-D, and its own serial number (the two are made
    // in the same second), made from the moment they are: they are the user's disks.
    const pc::DosStamp now = world::StampNow();
    for (const DemoDrive& drive : kDemoDrives) {
      const bool c = drive.letter == 'C';
      const pc::FormatOptions format = {
          std::string("DEMO-") + drive.letter, now,
          pc::VolumeIdFromStamp(now) + (static_cast<uint32_t>(drive.letter - 'C' + 2) << 16)};
      result.error = SetUpHardDiskImage(DemoDiskPath(dir, drive, true), format, c,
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
      // With the earlier release's stamps, as the image demo's copy keeps them.
      ec = CopyFilesWithStamps(dir / "media" / "earlier", dir / "c" / "QVMAIN");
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
  if (opened.medium) snap = SnapshotMedium(*opened.medium);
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

}  // namespace frontend
