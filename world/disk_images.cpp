#include "world/disk_images.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <system_error>

#include "pc/drives/dos_name.h"
#include "pc/drives/fat_format.h"
#include "pc/drives/fat_image.h"
#include "pc/drives/medium_copy.h"

namespace world {

pc::DosStamp StampNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return pc::UnixSecondsToDosStamp(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string WriteFiles(pc::Medium& disk, const std::vector<MediaFile>& files, pc::DosStamp stamp) {
  struct Named {
    pc::DosName name;
    const MediaFile* file;
  };
  std::vector<Named> named;
  for (const MediaFile& file : files) {
    std::optional<pc::DosName> name = pc::ParseDosName(file.name);
    if (!name) return file.name + ": not a DOS name";
    named.push_back({*name, &file});
  }
  std::sort(named.begin(), named.end(),
            [](const Named& a, const Named& b) { return a.name < b.name; });
  for (const Named& n : named) {
    const pc::DosPath path = {n.name};
    auto failed = [&](pc::MediumStatus status) {
      return "\\" + n.file->name + ": " + std::string(pc::MediumStatusText(status));
    };
    pc::MediumResult<std::unique_ptr<pc::MediumFile>> out =
        disk.CreateFile(path, pc::dos_attr::kArchive, stamp);
    if (!out.ok()) return failed(out.status);
    if (pc::MediumStatus s = out.value->Write(0, std::span(n.file->bytes));
        s != pc::MediumStatus::kOk)
      return failed(s);
    out.value.reset();
    // Writing leaves the entry's stamp alone on FAT; set it again for media that move it.
    if (pc::MediumStatus s = disk.SetStamp(path, stamp); s != pc::MediumStatus::kOk)
      return failed(s);
  }
  return {};
}

std::string WriteDiskImage(const std::vector<MediaFile>& files, const std::filesystem::path& image,
                           const pc::FatLayout& layout, const pc::FormatOptions& format,
                           pc::DosStamp stamp) {
  std::filesystem::path partial = image;
  partial += ".new";
  std::string error = pc::WriteBlankImage(partial, layout, format);
  if (!error.empty()) return error;
  {
    pc::FatImageOpen opened = pc::OpenFatImage(partial, {});
    error = opened.medium ? WriteFiles(*opened.medium, files, stamp) : opened.error;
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

std::string WriteQuorvaneImage(const std::filesystem::path& image) {
  return WriteDiskImage(QuorvaneDiskFiles(), image, pc::FloppyLayout(pc::FloppyFormat::k1440K),
                        {"QUORVANE", kReleaseStamp, pc::VolumeIdFromStamp(kReleaseStamp)},
                        kReleaseStamp);
}

// Formatted in the same second as the Quorvane disk, its serial number set apart.
std::string WriteBootmoatImage(const std::filesystem::path& image) {
  return WriteDiskImage(
      BootmoatDiskFiles(), image, pc::FloppyLayout(pc::FloppyFormat::k1440K),
      {"BOOTMOAT", kReleaseStamp, pc::VolumeIdFromStamp(kReleaseStamp) + (uint32_t{1} << 16)},
      kReleaseStamp);
}

std::string WriteMediaImages(const std::filesystem::path& dir) {
  std::string error = WriteQuorvaneImage(dir / "quorvane.img");
  if (error.empty()) error = WriteBootmoatImage(dir / "bootmoat.img");
  return error;
}

}  // namespace world
