// The media as FAT disk images, beside the folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "pc/drives/fat_format.h"

namespace world {

// A blank image of this layout holding a copy of the folder: its files and subdirectories with
// their bytes, attributes and stamps, under the volume label (stamped now). The image is
// written whole under a temporary name and then renamed into place, so an existing image is
// replaced only by a complete one. Returns an empty string, or what went wrong.
std::string WriteImageOf(const std::filesystem::path& folder, const std::filesystem::path& image,
                         const pc::FatLayout& layout, std::string_view label);

// The two floppies of WriteMedia as 1.44 MB images in `dir`: quorvane.img (label QUORVANE) and
// bootmoat.img (label BOOTMOAT), made from the folders quorvane/ and bootmoat/ there.
std::string WriteMediaImages(const std::filesystem::path& dir);

// The DOS stamp of the host's clock now, in UTC as the host folders keep stamps.
pc::DosStamp StampNow();

}  // namespace world
