#pragma once

// Drive C: on a FAT disk image instead of a host folder: a blank FAT16 file system with a tree
// written into it through the PC's own DOS layer, the tree read back the same way, and what
// fsck.fat -n says of the image.

#include <filesystem>
#include <string>

#include "sweep/replay.h"

namespace sweep {

// Writes a blank 4 MB FAT16 file system (no partition table) holding `tree` to `image`.
// Returns an empty string, or what went wrong.
std::string MakeImage(const std::filesystem::path& image, const Tree& tree);

// The files and directories of the image's file system, as DOS lists and reads them.
Tree ReadImage(const std::filesystem::path& image);

// fsck.fat -n on the image: empty when it finds nothing wrong (or is not installed: then
// `missing` is set), else its report.
std::string FsckComplaint(const std::filesystem::path& image, bool* missing = nullptr);

}  // namespace sweep
