#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace frontend {

// The demo PC's disks under DIR: media/ (the three media, and the two floppies as images), c/
// (drive C:, a hard disk with a small AUTOEXEC.BAT) and d/ (drive D:, an empty hard disk). With
// `images`, C: and D: are the 32 MB FAT16 hard-disk images c.img and d.img instead, and A: takes
// the floppy images. With `earlier`, C:\QVMAIN holds an earlier installation. What exists
// already is kept, so the PC lives on between demos. Returns an empty string, or what went
// wrong.
std::string SetUpDemo(const std::filesystem::path& dir, bool earlier, bool images = false);

// Where the demo's disks are: folders, or image files.
struct DemoDisks {
  std::filesystem::path quorvane;
  std::filesystem::path bootmoat;
  std::filesystem::path c;
  std::filesystem::path d;
};
DemoDisks DemoDisksIn(const std::filesystem::path& dir, bool images);

// The size of the demo's hard-disk images: a partition of type 04h, which DOS 3.30 reads.
inline constexpr uint64_t kDemoHardDiskBytes = uint64_t{32} << 20;

// The files of a folder tree with their sizes and modification times, by DOS path
// ("\QVMAIN\QV.EXE").
struct FileState {
  uint64_t size_bytes = 0;
  int64_t mtime_ns = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};
using FolderSnapshot = std::map<std::string, FileState>;
FolderSnapshot SnapshotFolder(const std::filesystem::path& root);
// The same of a disk image's files, their DOS stamps as the times; empty when it cannot be read.
FolderSnapshot SnapshotImage(const std::filesystem::path& image);

// "added C:\QVMAIN\QV.EXE (544 bytes)", "changed C:\AUTOEXEC.BAT", "removed ..." lines.
std::vector<std::string> DescribeChanges(char drive, const FolderSnapshot& before,
                                         const FolderSnapshot& after);

// What the programs did, from the run's event log: the loads and ends, in words.
std::vector<std::string> DescribeRun(const std::vector<std::string>& log);

}  // namespace frontend
