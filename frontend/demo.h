#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/options.h"
#include "frontend/summary/run_summary.h"

namespace frontend {

// What setting up the demo PC did: an error, or notes for the user (empty when there is nothing
// to say).
struct DemoSetUp {
  std::string error;
  std::vector<std::string> notes;
};

// The demo PC's folders under DIR: media/ (the three media, and the two floppies as images), c/
// (drive C:, a hard disk with a small AUTOEXEC.BAT) and d/ (drive D:, an empty hard disk). With
// `images`, C: and D: are the hard-disk images c.img and d.img instead (FAT16, kDemoHardDiskBytes,
// made the first time) and A: takes the floppy images. With `earlier`, C:\QVMAIN holds an
// earlier installation; when C:\QVMAIN is there already it is kept, and a note says so. What
// exists already is kept, so the PC lives on between demos.
DemoSetUp SetUpDemo(const std::filesystem::path& dir, bool earlier, bool images = false);

// The drives of the demo PC and their folders under DIR.
struct DemoDrive {
  char letter;
  const char* folder;
};
inline constexpr DemoDrive kDemoDrives[] = {{'C', "c"}, {'D', "d"}};

// The size of the demo's hard-disk images: a partition of type 04h, which DOS 3.30 reads.
inline constexpr uint64_t kDemoHardDiskBytes = uint64_t{32} << 20;

// Where a demo drive's disk is: its folder, or with `images` its image file ("c.img").
std::filesystem::path DemoDiskPath(const std::filesystem::path& dir, const DemoDrive& drive,
                                   bool images);
// The Quorvane and Bootmoat disks: media/quorvane and media/bootmoat, or their images.
std::filesystem::path DemoFloppyPath(const std::filesystem::path& dir, std::string_view disk,
                                     bool images);

// The entries of a folder tree (FolderSnapshot), by DOS path.
FolderSnapshot SnapshotFolder(const std::filesystem::path& root);
// The same of a disk image, read through the image medium (times from the DOS stamps); a folder
// is snapshot as a folder. Empty when the image cannot be read.
FolderSnapshot SnapshotDisk(const std::filesystem::path& disk);

// The demo drives' contents before or after a run, in the order of kDemoDrives: each read from
// its folder or, with `images`, from its image, so the summary is the same on either.
std::vector<FolderSnapshot> SnapshotDemoDrives(const std::filesystem::path& dir, bool images);
// What changed on each demo drive: "On C:" and its changes indented below, or "Nothing changed
// on D:.".
std::vector<std::string> DescribeDemoDrives(const std::vector<FolderSnapshot>& before,
                                            const std::vector<FolderSnapshot>& after);

// The demo PC's run of A:INSTALL on the terminal, its log and report in DIR. Paths go straight
// into the options, never through the command-line syntax, so that any folder name works.
RunOptions DemoRunOptions(const std::filesystem::path& dir, bool images);

}  // namespace frontend
