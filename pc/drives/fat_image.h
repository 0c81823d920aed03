#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pc/drives/medium.h"

namespace pc {

// A medium that is a FAT12 or FAT16 file system inside an image file: a bare file system (a
// floppy or a "superfloppy", boot sector at offset 0) or a partition of a hard-disk image with
// a master boot record.
//
// What is stored is what DOS sees: names, attributes, stamps and sizes are the directory
// entries' bytes, listings come in slot order (deleted slots are reused first), the root has
// its fixed slots, free space is the FAT's free clusters. Long-name pieces of later systems
// are skipped (and deleted with their entry); the volume label is listed but is not a name
// that paths reach. Every change is written through to the image at once, in an order that
// leaves at worst lost clusters if the program stops between two writes; the image is synced
// when the medium goes away. A damaged chain or directory met on the way is a device error
// (kIoError) for that call; nothing is ever written outside the file system's own extent.
struct FatImageOptions {
  bool read_only = false;  // ro, or the host file is not writable: write-protected media
  int partition = 0;  // 0: a bare file system, or the first FAT partition behind an MBR; N: entry N
};

struct FatImageOpen {
  std::shared_ptr<Medium> medium;  // null on failure
  bool write_protected = false;
  std::string error;  // one clear message naming the fault, e.g. "bad BPB: ..."
};

FatImageOpen OpenFatImage(const std::filesystem::path& image, const FatImageOptions& options);

// The identity a medium opened from this image would have (the same host file and
// partition), without opening it; nullopt when the file cannot be looked at.
std::optional<std::string> FatImageIdentity(const std::filesystem::path& image, int partition);

}  // namespace pc
