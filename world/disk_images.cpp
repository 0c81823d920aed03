#include "world/disk_images.h"

#include <chrono>
#include <system_error>

#include "pc/drives/fat_image.h"
#include "pc/drives/host_folder.h"
#include "pc/drives/medium_copy.h"

namespace world {

pc::DosStamp StampNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return pc::UnixSecondsToDosStamp(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string WriteImageOf(const std::filesystem::path& folder, const std::filesystem::path& image,
                         const pc::FatLayout& layout, std::string_view label) {
  // Wide enough that a folder's capacity never stops a copy the image can hold.
  const pc::DiskGeometry whole{512, 64, 65524, 512};
  pc::HostFolder::MountResult source = pc::HostFolder::Mount(folder, whole);
  if (!source.medium) return source.error;

  std::filesystem::path partial = image;
  partial += ".new";
  std::string error = pc::WriteBlankImage(partial, layout, {std::string(label), StampNow(), 0});
  if (!error.empty()) return error;
  {
    pc::FatImageOpen opened = pc::OpenFatImage(partial, {});
    error =
        opened.medium ? pc::CopyMediumTree(*source.medium, {}, *opened.medium, {}) : opened.error;
    // The medium writes the image through and syncs it when it goes away, here.
  }
  std::error_code ec;
  if (error.empty()) {
    std::filesystem::rename(partial, image, ec);
    if (!ec) return {};
    error = ec.message();
  }
  std::filesystem::remove(partial, ec);
  return "cannot write " + image.string() + ": " + error;
}

std::string WriteMediaImages(const std::filesystem::path& dir) {
  const pc::FatLayout floppy = pc::FloppyLayout(pc::FloppyFormat::k1440K);
  std::string error = WriteImageOf(dir / "quorvane", dir / "quorvane.img", floppy, "QUORVANE");
  if (error.empty())
    error = WriteImageOf(dir / "bootmoat", dir / "bootmoat.img", floppy, "BOOTMOAT");
  return error;
}

}  // namespace world
