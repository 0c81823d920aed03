// The media as FAT disk images, written straight into the image through the medium interface.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drives/dos_stamp.h"
#include "pc/drives/fat_format.h"
#include "pc/drives/medium.h"
#include "world/media.h"

namespace world {

// Writes the files into the root of `disk`, each an archive file stamped `stamp`, in the order
// of their FCB names (the order a host folder lists them, so an image made from the folder
// holds them in the same slots). Returns an empty string, or the file that failed and how.
std::string WriteFiles(pc::Medium& disk, const std::vector<MediaFile>& files, pc::DosStamp stamp);

// A blank image of this layout formatted with `format` (label, its stamp, serial), holding the
// files (WriteFiles), all stamped `stamp`. The image is written whole under a temporary name and
// then renamed into place, so an existing image is replaced only by a complete one. Returns an
// empty string, or what went wrong.
std::string WriteDiskImage(const std::vector<MediaFile>& files, const std::filesystem::path& image,
                           const pc::FatLayout& layout, const pc::FormatOptions& format,
                           pc::DosStamp stamp);

// The floppies as 1.44 MB images of the release (kReleaseStamp): the Quorvane disk (label
// QUORVANE) and the Bootmoat disk (label BOOTMOAT), each with a fixed serial number of its own.
// The same bytes every time.
std::string WriteQuorvaneImage(const std::filesystem::path& image);
std::string WriteBootmoatImage(const std::filesystem::path& image);

// The two floppies of WriteMedia in `dir`: quorvane.img and bootmoat.img.
std::string WriteMediaImages(const std::filesystem::path& dir);

// The DOS stamp of the host's clock now, in UTC as the host folders keep stamps: for the disks
// a user makes (the demo's and the web page's hard disks), never the media.
pc::DosStamp StampNow();

}  // namespace world
