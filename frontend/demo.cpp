#include "frontend/demo.h"

#include <fstream>
#include <system_error>

#include "pc/fat_format.h"
#include "pc/fat_image.h"
#include "pc/host_folder.h"
#include "pc/medium_copy.h"
#include "world/disk_images.h"
#include "world/media.h"

namespace frontend {

namespace {

constexpr std::string_view kAutoexec = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\;C:\\DOS\r\n";

// A blank hard-disk image with AUTOEXEC.BAT and, with `earlier`, the earlier installation in
// \QVMAIN; what exists is kept.
std::string SetUpHardDiskImage(const std::filesystem::path& image, bool with_autoexec,
                               const std::filesystem::path& earlier) {
  if (!std::filesystem::exists(image)) {
    std::string error;
    std::optional<pc::FatLayout> layout = pc::HardDiskLayout(kDemoHardDiskBytes, error);
    if (!layout) return error;
    error = pc::WriteBlankImage(image, *layout, {"", world::StampNow(), 0});
    if (!error.empty()) return error;
  }
  if (!with_autoexec && earlier.empty()) return {};
  pc::FatImageOpen opened = pc::OpenFatImage(image, {});
  if (!opened.medium) return image.string() + ": " + opened.error;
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
  const pc::DosPath qvmain = {*pc::ParseDosName("QVMAIN")};
  if (!earlier.empty() && disk.Stat(qvmain).status == pc::MediumStatus::kNotFound) {
    pc::HostFolder::MountResult from = pc::HostFolder::Mount(earlier, {512, 64, 65524, 512});
    if (!from.medium) return from.error;
    std::string error;
    if (pc::MediumStatus s = disk.MakeDirectory(qvmain, now); s != pc::MediumStatus::kOk)
      error = std::string(pc::MediumStatusText(s));
    else
      error = pc::CopyMediumTree(*from.medium, {}, disk, qvmain);
    if (!error.empty()) return "cannot copy the earlier installation: " + error;
  }
  return {};
}

}  // namespace

DemoDisks DemoDisksIn(const std::filesystem::path& dir, bool images) {
  const std::filesystem::path media = dir / "media";
  if (images) return {media / "quorvane.img", media / "bootmoat.img", dir / "c.img", dir / "d.img"};
  return {media / "quorvane", media / "bootmoat", dir / "c", dir / "d"};
}

std::string SetUpDemo(const std::filesystem::path& dir, bool earlier, bool images) {
  std::error_code ec;
  if (!std::filesystem::exists(dir / "media" / "quorvane" / "INSTALL.EXE")) {
    std::string err = world::WriteMedia(dir / "media");
    if (!err.empty()) return err;
  } else if (images && !std::filesystem::exists(dir / "media" / "bootmoat.img")) {
    // The PC was set up before the media came as images too.
    std::string err = world::WriteMediaImages(dir / "media");
    if (!err.empty()) return err;
  }
  if (images) {
    const DemoDisks disks = DemoDisksIn(dir, true);
    std::string err = SetUpHardDiskImage(disks.c, true, earlier ? dir / "media" / "earlier" : "");
    if (err.empty()) err = SetUpHardDiskImage(disks.d, false, {});
    return err;
  }
  for (const char* d : {"c", "d"}) {
    std::filesystem::create_directories(dir / d, ec);
    if (ec) return "cannot create " + (dir / d).string() + ": " + ec.message();
  }
  auto autoexec = dir / "c" / "AUTOEXEC.BAT";
  if (!std::filesystem::exists(autoexec)) {
    std::ofstream out(autoexec, std::ios::binary);
    out << kAutoexec;
    if (!out) return "cannot write " + autoexec.string();
  }
  if (earlier && !std::filesystem::exists(dir / "c" / "QVMAIN")) {
    std::filesystem::copy(dir / "media" / "earlier", dir / "c" / "QVMAIN",
                          std::filesystem::copy_options::recursive, ec);
    if (ec) return "cannot copy the earlier installation: " + ec.message();
  }
  return {};
}

FolderSnapshot SnapshotFolder(const std::filesystem::path& root) {
  FolderSnapshot snap;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::string dos = "\\" + std::filesystem::relative(it->path(), root, ec).string();
    for (char& c : dos)
      if (c == '/') c = '\\';
    FileState st;
    st.size_bytes = it->file_size(ec);
    st.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      it->last_write_time(ec).time_since_epoch())
                      .count();
    snap[dos] = st;
  }
  return snap;
}

namespace {

void SnapshotDirectory(pc::Medium& disk, const pc::DosPath& dir, FolderSnapshot& snap) {
  pc::MediumResult<std::vector<pc::DirEntry>> listed = disk.List(dir);
  if (!listed.ok()) return;
  for (const pc::DirEntry& e : listed.value) {
    const std::string name = e.name.ToString();
    if (name == "." || name == ".." || (e.attributes & pc::dos_attr::kVolume) != 0) continue;
    pc::DosPath path = dir;
    path.push_back(e.name);
    if (e.is_directory()) {
      SnapshotDirectory(disk, path, snap);
      continue;
    }
    snap["\\" + pc::DosPathToString(path)] = {e.size_bytes,
                                              pc::DosStampToUnixSeconds(e.stamp) * 1'000'000'000};
  }
}

}  // namespace

FolderSnapshot SnapshotImage(const std::filesystem::path& image) {
  FolderSnapshot snap;
  pc::FatImageOpen opened = pc::OpenFatImage(image, {true, 0});
  if (opened.medium) SnapshotDirectory(*opened.medium, {}, snap);
  return snap;
}

std::vector<std::string> DescribeChanges(char drive, const FolderSnapshot& before,
                                         const FolderSnapshot& after) {
  std::vector<std::string> out;
  std::string d = std::string(1, drive) + ":";
  for (const auto& [path, st] : after) {
    auto it = before.find(path);
    if (it == before.end()) {
      out.push_back("added " + d + path + " (" + std::to_string(st.size_bytes) + " bytes)");
    } else if (!(it->second == st)) {
      out.push_back("changed " + d + path + " (" + std::to_string(st.size_bytes) + " bytes)");
    }
  }
  for (const auto& [path, st] : before)
    if (!after.count(path)) out.push_back("removed " + d + path);
  return out;
}

std::vector<std::string> DescribeRun(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    if (line.rfind("load ", 0) == 0) {
      out.push_back("started " + line.substr(5));
    } else if (line.rfind("end ", 0) == 0) {
      out.push_back(
          line.substr(4).replace(line.substr(4).find(" code "), 6, " ended with return code "));
    }
  }
  return out;
}

}  // namespace frontend
