#include "sweep/image_disk.h"

#include <cstring>
#include <functional>
#include <span>

#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "pc/dosfs/dos_file.h"
#include "pc/dosfs/dos_file_system.h"
#include "pc/dosfs/find_record.h"
#include "pc/drives/fat_format.h"

namespace sweep {

namespace {

constexpr uint64_t kImageBytes = 4 * 1024 * 1024;
constexpr uint8_t kEveryEntry =
    pc::dos_attr::kHidden | pc::dos_attr::kSystem | pc::dos_attr::kDirectory;

// Critical errors while the sweep itself reads or writes an image are failures.
class FailEveryCriticalError : public pc::CriticalErrorRaiser {
 public:
  pc::CriticalAnswer Raise(const pc::CriticalError&) override { return pc::CriticalAnswer::kFail; }
};

// A DOS file system with C: on the image, for the sweep's own calls.
struct ImageDos {
  explicit ImageDos(const std::filesystem::path& image) {
    error = drives.Configure('C', harness::Config(pc::DriveKind::kHard, image));
    fs = std::make_unique<pc::DosFileSystem>(drives, raiser, [] { return pc::DosStamp{}; });
    fs->SelectDisk(2);
  }
  pc::DriveTable drives;
  FailEveryCriticalError raiser;
  std::unique_ptr<pc::DosFileSystem> fs;
  std::string error;
};

std::string DosName(const std::string& path) {
  return "C:\\" + path;
}

void ReadDirectory(pc::DosFileSystem& fs, const std::string& dir, Tree& tree) {
  std::vector<uint8_t> dta(pc::kFindRecordBytes);
  const std::string prefix = dir.empty() ? "" : dir + "\\";
  for (pc::DosStatus s = fs.FindFirst(DosName(prefix + "*.*"), kEveryEntry, dta); s.ok();
       s = fs.FindNext(dta)) {
    pc::FindRecord found;
    std::memcpy(&found, dta.data(), sizeof found);
    const std::string name = found.name;
    if (name == "." || name == "..") continue;
    const std::string path = prefix + name;
    if (found.attributes & pc::dos_attr::kDirectory) {
      tree[path] = std::string(kDirectory);
      ReadDirectory(fs, path, tree);
      continue;
    }
    std::string bytes;
    pc::DosResult<pc::OpenTarget> opened = fs.Open(DosName(path), 0);
    if (opened.ok() && opened.value.file) {
      std::vector<uint8_t> chunk(4096);
      uint16_t done = 0;
      while (opened.value.file->Read(chunk, done) == 0 && done > 0)
        bytes.append(reinterpret_cast<const char*>(chunk.data()), done);
      opened.value.file->Close();
    } else {
      bytes = "<unreadable>";
    }
    tree[path] = std::move(bytes);
  }
}

}  // namespace

std::string MakeImage(const std::filesystem::path& image, const Tree& tree) {
  std::string error;
  std::optional<pc::FatLayout> layout = pc::HardDiskLayout(kImageBytes, error);
  if (!layout) return error;
  layout->total_sectors += layout->hidden_sectors;  // the whole disk, one bare file system
  layout->hidden_sectors = 0;
  if (error = pc::WriteBlankImage(image, *layout, {}); !error.empty()) return error;
  ImageDos dos(image);
  if (!dos.error.empty()) return dos.error;
  // The map's order puts each directory before what it holds.
  for (const auto& [path, bytes] : tree) {
    if (bytes == kDirectory) {
      if (!dos.fs->MakeDirectory(DosName(path)).ok()) return "cannot make " + path;
      continue;
    }
    pc::DosResult<pc::OpenTarget> made = dos.fs->Create(DosName(path), 0);
    if (!made.ok() || !made.value.file) return "cannot create " + path;
    uint16_t done = 0;
    std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const bool written = made.value.file->Write(data, done) == 0 && done == bytes.size();
    if (made.value.file->Close() != 0 || !written) return "cannot write " + path;
  }
  return {};
}

Tree ReadImage(const std::filesystem::path& image) {
  ImageDos dos(image);
  Tree tree;
  if (dos.error.empty()) ReadDirectory(*dos.fs, "", tree);
  return tree;
}

std::string FsckComplaint(const std::filesystem::path& image, bool* missing) {
  const std::filesystem::path fsck = harness::FindTool("fsck.fat");
  if (missing != nullptr) *missing = fsck.empty();
  if (fsck.empty()) return {};
  harness::ToolRun run = harness::RunTool(fsck, {"-n", image.string()});
  return run.exit_code == 0 ? std::string() : run.output;
}

}  // namespace sweep
